// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The two failure reports: framed on standard error, and in a message box.
#include "error.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void error(const char* description, const char* file, int32_t line)
{
    static const char rule_before[] = "\n\n   ----------------------------------------\n";
    static const char heading[] = "   Error!\n";
    static const char rule_after[] = "   ----------------------------------------\n\n";

    // What the game wrote before the failure comes first on a shared screen.
    if (platform)
        platform->console_flush();

    fwrite(rule_before, 1, sizeof rule_before - 1, stderr);
    fwrite(heading, 1, sizeof heading - 1, stderr);
    fprintf(stderr, "   Description:  %s\n", description);
    fprintf(stderr, "   File:  %s\n", file);
    fprintf(stderr, "   Line:  %d\n", line);
    fwrite(rule_after, 1, sizeof rule_after - 1, stderr);
    fflush(stderr);
}

void win_error(const char* description, const char* file, int32_t line)
{
    // The code first: any call after the failure may overwrite it.
    unsigned long code = platform->last_error();
    char* system_text = platform->system_error_text(code);
    const char* shown_text = system_text ? system_text : "(The system has no description for this code.)";

    // "\xAE" is the registered sign in the Windows ANSI code page.
    static const char format[] =
        "--Description--\nerror %d: %s\n\n--Microsoft\xAE Description--\n%s\n\nFILE: %s\nLINE: %d\n";
    int code_value = static_cast<int>(code);
    int length = snprintf(nullptr, 0, format, code_value, description, shown_text, file, line - 1);
    char fallback[512];
    char* report = length >= 0 ? static_cast<char*>(malloc(static_cast<size_t>(length) + 1)) : nullptr;
    if (report)
        snprintf(report, static_cast<size_t>(length) + 1, format, code_value, description, shown_text, file,
                 line - 1);
    else
        snprintf(fallback, sizeof fallback, format, code_value, description, shown_text, file, line - 1);

    platform->message_box(report ? report : fallback);

    free(report);
    if (system_text)
        platform->release_error_text(system_text);
}
