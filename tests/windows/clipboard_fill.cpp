// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Puts a text on the clipboard, as a copy in another program would, for the
// display tests to paste into the game's input box. Given a length: that
// many characters of capital words and blanks, wide enough that what the
// input box can show stays well inside one line of the output box. Given
// --lines: those lines, each ended by CR LF, as a copy of whole lines from
// an editor gives them. Exits with 1 if the clipboard could not be filled.
//
//   wine karvosk_clipboard_fill.exe LENGTH
//   wine karvosk_clipboard_fill.exe --lines LINE...

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string text;
    if (argc >= 3 && std::strcmp(argv[1], "--lines") == 0) {
        for (int i = 2; i < argc; ++i)
            text.append(argv[i]).append("\r\n");
    } else {
        char* end = nullptr;
        unsigned long length = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
        if (argc != 2 || *end != 0 || length == 0 || length > 1UL << 24) {
            std::fprintf(stderr, "usage: karvosk_clipboard_fill.exe LENGTH (1 to 16777216)\n"
                                 "       karvosk_clipboard_fill.exe --lines LINE...\n");
            return 2;
        }
        // display_test.sh's PASTE_WORDS, which it checks the echoes against.
        static const char words[] = "WHAM MOW ";
        for (unsigned long at = 0; at < length; ++at)
            text += words[at % (sizeof words - 1)];
    }
    // The clipboard takes a movable global block, and owns it once it is
    // set.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char* copy = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!copy) {
        std::fprintf(stderr, "no memory for %zu characters\n", text.size());
        return 1;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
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
