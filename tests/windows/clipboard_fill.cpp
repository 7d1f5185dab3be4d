// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Puts a text of the given length on the clipboard, as a copy in another
// program would, for the display tests to paste into the game's input box:
// capital words and blanks, wide enough that what the input box can show
// stays well inside one line of the output box. Exits with 1 if the
// clipboard could not be filled.
//
//   wine karvosk_clipboard_fill.exe LENGTH

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    char* end = nullptr;
    unsigned long length = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
    if (argc != 2 || *end != 0 || length == 0 || length > 1UL << 24) {
        std::fprintf(stderr, "usage: karvosk_clipboard_fill.exe LENGTH (1 to 16777216)\n");
        return 2;
    }
    // The clipboard takes a movable global block, and owns it once it is
    // set.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length + 1);
    char* text = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!text) {
        std::fprintf(stderr, "no memory for %lu characters\n", length);
        return 1;
    }
    // display_test.sh's PASTE_WORDS, which it checks the echoes against.
    static const char words[] = "WHAM MOW ";
    for (unsigned long at = 0; at < length; ++at)
        text[at] = words[at % (sizeof words - 1)];
    text[length] = 0;
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        std::fprintf(stderr, "the clipboard could not be opened (error %lu)\n", GetLastError());
        return 1;
    }
    bool filled = EmptyClipboard() && SetClipboardData(CF_TEXT, block);
    unsigned long failure = GetLastError();
    CloseClipboard();
    if (!filled) {
        GlobalFree(block);
        std::fprintf(stderr, "the clipboard could not be filled (error %lu)\n", failure);
        return 1;
    }
    return 0;
}
