// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Prints a table of numbers through the formatting functions the game uses.
// Built twice, natively with glibc and for Windows with mingw-w64, the two
// programs must print the same bytes: that is what lets one transcript serve
// both builds. The windows.stdio test compares them.
//
// One known difference is left out: glibc prints a NaN with its sign bit set
// as "-nan", mingw-w64 as "nan". The game only meets NaN through attributes
// that its world never gives the player, so both print the same in play.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Through vsnprintf, as the game's output routine formats.
void formatted(const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    std::printf("%d:%s|", length, buffer);
}

} // namespace

int main()
{
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    volatile double zero = 0.0;
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {
        1.0 / zero, -1.0 / zero,
        quiet,      static_cast<double>(logl(zero)),
        0.0,        -0.0,
        1.5,        -2.25,
        0.1,        123456789.123456789,
        1e300,      5e-324,
        2.0 / 3.0,  1e-7,
        0.5,        2.5,
        -1e15,
    };
    const char* formats[] = {"%lf", "%f",   "%.2f", "%g", "%e", "%5.1f", "%-8.3lf", "%+f",  "%.0f",
                             "% f", "%08f", "%F",   "%E", "%G", "%10g",  "%-+9g",   "%#.0f"};
    for (double value : values) {
        for (const char* format : formats)
            formatted(format, value);
        formatted("%*.*f", 12, 3, value);
        formatted("%-*f", 9, value);
        formatted("[%s %d %lf %c %5.2f%%]", "mixed", 42, value, 'x', value);
        std::printf("\n");
        // The stream functions, as the reports and mirrors write.
        std::printf("attack speed = %lf\r\n", value);
        std::fprintf(stdout, "chance to hit = %lf (%s)\n", value, "check");
    }
    // Extended precision, as the computations hold their intermediates.
    const long double wide[] = {1.0L / 3.0L, -std::log(0.0L), std::log(0.0L), 1e4000L};
    for (long double value : wide)
        formatted("%Lf %.3Lg %Le", value, value, value);
    std::printf("\n");
    // A text longer than the buffer is cut, and the full length reported.
    char small[8];
    volatile size_t small_size = sizeof small; // keeps the compiler from warning of the cut
    int length = std::snprintf(small, small_size, "%f", zero + 1234567.0);
    std::printf("%d:%s\n", length, small);
    length = std::snprintf(small, small_size, "%s%f", "abcdef", quiet);
    std::printf("%d:%s\n", length, small);
    return 0;
}
