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

// Notes why the library could not be had, after what is noted already.
void note_failure(const char* reason)
{
    size_t used = strlen(failure);
    snprintf(failure + used, sizeof failure - used, "%s%s", used ? "; " : "", reason);
}

// The library in folder (relative to the program's folder, which ends at
// folder_length in path). Null where it is not there, or, having noted the
// loader's reason (the loader sets no errno), where it cannot be loaded.
void* load_from(char* path, size_t folder_length, const char* folder, bool* there)
{
    int written = snprintf(path + folder_length, PATH_MAX - folder_length, "%s%s%s", folder,
                           *folder ? "/" : "", library_name);
    *there =
        written >= 0 && static_cast<size_t>(written) < PATH_MAX - folder_length && access(path, F_OK) == 0;
    if (!*there)
        return nullptr;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        note_failure(reason ? reason : path);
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
    failure[0] = '\0';
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        note_failure("the program cannot find its own folder");
        errno = ELIBACC;
        return nullptr;
    }
    path[length] = '\0';
    size_t folder_length = static_cast<size_t>(strrchr(path, '/') + 1 - path);

    // Where it is installed first; only a library that is not there is
    // looked for beside the program. A library that is there and cannot be
    // loaded (too little memory to map it, say) is told as the loader says.
    bool there = false;
    void* library = load_from(path, folder_length, KARVOSK_WINDOW_FOLDER, &there);
    if (!there)
        library = load_from(path, folder_length, "", &there);
    if (!library) {
        if (!there)
            note_failure("karvosk-window.so is not installed beside the program");
        errno = ELIBACC;
        return nullptr;
    }
    auto entry = reinterpret_cast<const Platform* (*)()>(dlsym(library, "karvosk_window_platform"));
    if (!entry) {
        const char* reason = dlerror();
        note_failure(reason ? reason : "no entry point");
        errno = ELIBACC;
        return nullptr;
    }
    errno = 0;
    return entry();
}
