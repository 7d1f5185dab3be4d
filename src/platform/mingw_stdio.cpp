// The Windows build prints numbers with mingw-w64's own printf (the ANSI
// stdio), which agrees with glibc on every finite value, on infinities and
// on positive NaN, but drops the sign of a negative NaN: glibc prints "-nan".
// A division 0/0 or the logarithm of a negative number gives exactly that
// negative NaN on x86, and the game prints such values as they come, so the
// two builds would write different bytes. The linker routes the formatting
// functions through these wrappers (-Wl,--wrap=...), which hand every format
// to mingw-w64 unchanged unless one of its floating-point arguments is a
// negative NaN; only then is the format written piece by piece and each such
// NaN spelled the glibc way.
//
// Positional arguments ("%1$d") are not used by the game; a format with them
// goes to mingw-w64 as it is.

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
int __real___mingw_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int __real___mingw_vsprintf(char* buffer, const char* format, va_list args);
int __real___mingw_vfprintf(FILE* stream, const char* format, va_list args);
int __real___mingw_vprintf(const char* format, va_list args);

int __wrap___mingw_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int __wrap___mingw_vsprintf(char* buffer, const char* format, va_list args);
int __wrap___mingw_vfprintf(FILE* stream, const char* format, va_list args);
int __wrap___mingw_vprintf(const char* format, va_list args);
}

namespace {

enum Length { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_BIG_L, LEN_J, LEN_Z, LEN_T, LEN_I32, LEN_I64 };

// One conversion of a format, as far as is needed to take its argument.
struct Conversion {
    const char* start; // the '%'
    const char* end;   // one past the conversion character
    bool left = false; // '-' flag
    int width = 0;     // as written, when not '*'
    bool width_star = false;
    bool precision_star = false;
    Length length = LEN_NONE;
    char kind = 0;
};

bool is_flag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

// Parses the conversion at p (just past a '%'). False for what this code
// does not take apart: positional arguments and unknown conversions.
bool parse_conversion(const char* percent, Conversion& conversion)
{
    const char* p = percent + 1;
    conversion.start = percent;
    while (is_flag(*p)) {
        if (*p == '-') conversion.left = true;
        ++p;
    }
    if (*p == '*') {
        conversion.width_star = true;
        ++p;
    } else {
        while (*p >= '0' && *p <= '9') {
            if (conversion.width < INT_MAX / 10) conversion.width = conversion.width * 10 + (*p - '0');
            ++p;
        }
        if (*p == '$') return false;
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            conversion.precision_star = true;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') ++p;
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        conversion.length = LEN_H;
        if (*p == 'h') {
            ++p;
            conversion.length = LEN_HH;
        }
        break;
    case 'l':
        ++p;
        conversion.length = LEN_L;
        if (*p == 'l') {
            ++p;
            conversion.length = LEN_LL;
        }
        break;
    case 'L': ++p; conversion.length = LEN_BIG_L; break;
    case 'q': ++p; conversion.length = LEN_LL; break;
    case 'j': ++p; conversion.length = LEN_J; break;
    case 'z': ++p; conversion.length = LEN_Z; break;
    case 't': ++p; conversion.length = LEN_T; break;
    case 'I':
        if (p[1] == '6' && p[2] == '4') {
            p += 3;
            conversion.length = LEN_I64;
        } else if (p[1] == '3' && p[2] == '2') {
            p += 3;
            conversion.length = LEN_I32;
        } else {
            ++p;
            conversion.length = LEN_Z;
        }
        break;
    default: break;
    }
    conversion.kind = *p;
    if (!std::strchr("diouxXcspneEfFgGaA%", conversion.kind) || conversion.kind == 0) return false;
    conversion.end = p + 1;
    return true;
}

bool is_floating(char kind)
{
    return std::strchr("eEfFgGaA", kind) != nullptr;
}

bool is_integer_wide(Length length)
{
    return length == LEN_LL || length == LEN_J || length == LEN_I64;
}

// Looks for a negative NaN among the arguments. False also when the format
// holds something this code does not take apart.
bool has_negative_nan(const char* format, va_list args)
{
    va_list walk;
    va_copy(walk, args);
    bool found = false;
    for (const char* p = std::strchr(format, '%'); p && !found; p = std::strchr(p, '%')) {
        Conversion conversion;
        if (!parse_conversion(p, conversion)) break;
        p = conversion.end;
        if (conversion.kind == '%') continue;
        if (conversion.width_star) (void)va_arg(walk, int);
        if (conversion.precision_star) (void)va_arg(walk, int);
        if (is_floating(conversion.kind)) {
            long double value = conversion.length == LEN_BIG_L ? va_arg(walk, long double)
                                                               : va_arg(walk, double);
            found = std::isnan(value) && std::signbit(value);
        } else if (conversion.kind == 's' || conversion.kind == 'p' || conversion.kind == 'n') {
            (void)va_arg(walk, void*);
        } else if (is_integer_wide(conversion.length)) {
            (void)va_arg(walk, long long);
        } else {
            (void)va_arg(walk, int);
        }
    }
    va_end(walk);
    return found;
}

// Where the pieces of one format go: a bounded buffer, counted past its end
// as vsnprintf counts.
struct Sink {
    char* buffer;
    size_t size;
    size_t length = 0;

    char* at() { return length < size ? buffer + length : nullptr; }
    size_t room() const { return length < size ? size - length : 0; }
    void add(int written)
    {
        if (written > 0) length += static_cast<size_t>(written);
    }
};

// A copy of one conversion with any '*' replaced by its number, so it can be
// formatted on its own.
void spell_conversion(const Conversion& conversion, int width, int precision, char* piece_format, size_t size)
{
    size_t used = 0;
    for (const char* p = conversion.start; p < conversion.end && used + 24 < size; ++p) {
        if (*p == '*') {
            bool is_precision = p > conversion.start && p[-1] == '.';
            used += static_cast<size_t>(
                std::snprintf(piece_format + used, size - used, "%d", is_precision ? precision : width));
        } else {
            piece_format[used++] = *p;
        }
    }
    piece_format[used] = 0;
}

// The format written piece by piece, with every negative NaN as glibc writes
// it: "-nan" (or "-NAN"), padded with blanks to the width, never with zeros.
int format_with_signed_nan(char* buffer, size_t size, const char* format, va_list args)
{
    va_list walk;
    va_copy(walk, args);
    Sink sink{buffer, size};
    const char* p = format;
    while (*p) {
        const char* percent = std::strchr(p, '%');
        size_t plain = percent ? static_cast<size_t>(percent - p) : std::strlen(p);
        if (plain > INT_MAX) plain = INT_MAX;
        sink.add(__mingw_snprintf(sink.at(), sink.room(), "%.*s", static_cast<int>(plain), p));
        if (!percent) break;
        Conversion conversion;
        parse_conversion(percent, conversion); // has_negative_nan accepted every one
        p = conversion.end;
        if (conversion.kind == '%') {
            sink.add(__mingw_snprintf(sink.at(), sink.room(), "%%"));
            continue;
        }
        int width = conversion.width_star ? va_arg(walk, int) : 0;
        int precision = conversion.precision_star ? va_arg(walk, int) : 0;
        char piece_format[64];
        spell_conversion(conversion, width, precision, piece_format, sizeof piece_format);
        if (is_floating(conversion.kind)) {
            long double value = conversion.length == LEN_BIG_L ? va_arg(walk, long double)
                                                               : va_arg(walk, double);
            if (std::isnan(value) && std::signbit(value)) {
                bool upper = conversion.kind >= 'A' && conversion.kind <= 'Z';
                int field = conversion.width_star ? width : conversion.width;
                bool left = conversion.left || field < 0;
                if (field < 0) field = field == INT_MIN ? INT_MAX : -field;
                int pad = field > 4 ? field - 4 : 0;
                const char* text = upper ? "-NAN" : "-nan";
                if (left) {
                    sink.add(__mingw_snprintf(sink.at(), sink.room(), "%s%*s", text, pad, ""));
                } else {
                    sink.add(__mingw_snprintf(sink.at(), sink.room(), "%*s%s", pad, "", text));
                }
            } else if (conversion.length == LEN_BIG_L) {
                sink.add(__mingw_snprintf(sink.at(), sink.room(), piece_format, value));
            } else {
                sink.add(__mingw_snprintf(sink.at(), sink.room(), piece_format, static_cast<double>(value)));
            }
        } else if (conversion.kind == 'n') {
            void* target = va_arg(walk, void*);
            int count = sink.length > INT_MAX ? INT_MAX : static_cast<int>(sink.length);
            switch (conversion.length) {
            case LEN_HH: *static_cast<signed char*>(target) = static_cast<signed char>(count); break;
            case LEN_H: *static_cast<short*>(target) = static_cast<short>(count); break;
            case LEN_L: *static_cast<long*>(target) = count; break;
            case LEN_LL:
            case LEN_J:
            case LEN_I64: *static_cast<long long*>(target) = count; break;
            case LEN_Z:
            case LEN_T: *static_cast<ptrdiff_t*>(target) = count; break;
            default: *static_cast<int*>(target) = count; break;
            }
        } else if (conversion.kind == 's' || conversion.kind == 'p') {
            sink.add(__mingw_snprintf(sink.at(), sink.room(), piece_format, va_arg(walk, void*)));
        } else if (is_integer_wide(conversion.length)) {
            sink.add(__mingw_snprintf(sink.at(), sink.room(), piece_format, va_arg(walk, long long)));
        } else {
            sink.add(__mingw_snprintf(sink.at(), sink.room(), piece_format, va_arg(walk, int)));
        }
    }
    va_end(walk);
    if (size > 0) buffer[sink.length < size ? sink.length : size - 1] = 0;
    return sink.length > INT_MAX ? -1 : static_cast<int>(sink.length);
}

// For the stream functions: the whole text formatted first, then written.
int write_with_signed_nan(FILE* stream, const char* format, va_list args)
{
    char small[1024];
    int length = format_with_signed_nan(small, sizeof small, format, args);
    if (length < 0) return -1;
    if (static_cast<size_t>(length) < sizeof small) {
        return std::fwrite(small, 1, static_cast<size_t>(length), stream) == static_cast<size_t>(length) ? length : -1;
    }
    char* large = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!large) return -1;
    format_with_signed_nan(large, static_cast<size_t>(length) + 1, format, args);
    size_t written = std::fwrite(large, 1, static_cast<size_t>(length), stream);
    std::free(large);
    return written == static_cast<size_t>(length) ? length : -1;
}

} // namespace

extern "C" {

int __wrap___mingw_vsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    if (!has_negative_nan(format, args)) return __real___mingw_vsnprintf(buffer, size, format, args);
    return format_with_signed_nan(buffer, size, format, args);
}

int __wrap___mingw_vsprintf(char* buffer, const char* format, va_list args)
{
    if (!has_negative_nan(format, args)) return __real___mingw_vsprintf(buffer, format, args);
    return format_with_signed_nan(buffer, INT_MAX, format, args);
}

int __wrap___mingw_vfprintf(FILE* stream, const char* format, va_list args)
{
    if (!has_negative_nan(format, args)) return __real___mingw_vfprintf(stream, format, args);
    return write_with_signed_nan(stream, format, args);
}

int __wrap___mingw_vprintf(const char* format, va_list args)
{
    if (!has_negative_nan(format, args)) return __real___mingw_vprintf(format, args);
    return write_with_signed_nan(stdout, format, args);
}

} // extern "C"
