// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The window's library, loaded where the window is wanted.
//
// Line mode is started a game at a time by scripts, and a program pays at
// start-up for every library it is linked with: curses, its terminal
// library, the C++ library and what that needs took half a millisecond of a
// start-up of one. So the window and all it needs are a library of their
// own, karvosk-window.so, and the program itself needs the C library alone.
// The library is looked for where it is installed beside the program
// (KARVOSK_WINDOW_FOLDER, relative to the program's own folder), then in the
// program's folder itself, where a build leaves it.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/posix/layers.h"

namespace {

const char library_name[] = "karvosk-window.so";

char failure[512];

// The library in folder (relative to the program's folder, of length
// folder_length in path), or null with errno saying why.
void* load_from(char* path, size_t folder_length, const char* folder)
{
    int written = snprintf(path + folder_length, PATH_MAX - folder_length, "%s%s%s", folder,
                           *folder ? "/" : "", library_name);
    if (written < 0 || static_cast<size_t>(written) >= PATH_MAX - folder_length) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    errno = 0;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Each place's reason, the first place's first.
        int saved = errno;
        const char* reason = dlerror();
        size_t used = strlen(failure);
        snprintf(failure + used, sizeof failure - used, "%s%s", used ? "; " : "", reason ? reason : path);
        errno = saved;
    }
    return library;
}

} // namespace

const char* window_library_failure()
{
    return failure;
}

const Platform* terminal_platform()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        snprintf(failure, sizeof failure, "cannot find the program's own folder: %s", strerror(errno));
        errno = ELIBACC;
        return nullptr;
    }
    path[length] = '\0';
    size_t folder_length = static_cast<size_t>(strrchr(path, '/') + 1 - path);

    void* library = load_from(path, folder_length, KARVOSK_WINDOW_FOLDER);
    // Too little memory or too many files is why the window cannot be had,
    // wherever the library is; a library that is not there may be beside
    // the program.
    if (!library && errno != ENOMEM && errno != EMFILE && errno != ENFILE)
        library = load_from(path, folder_length, "");
    if (!library) {
        if (errno != ENOMEM && errno != EMFILE && errno != ENFILE)
            errno = ELIBACC;
        return nullptr;
    }
    auto entry = reinterpret_cast<const Platform* (*)()>(dlsym(library, "karvosk_window_platform"));
    if (!entry) {
        const char* reason = dlerror();
        snprintf(failure, sizeof failure, "%s", reason ? reason : "no entry point");
        errno = ELIBACC;
        return nullptr;
    }
    errno = 0;
    return entry();
}
