// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Line mode's input splitting: the same bytes fed in chunks the input
// chooses, with every whole line taken between reads as line mode takes
// them, must give the same lines as the bytes taken whole, and the lines a
// plain reading of the rules gives: split at line feeds, a byte order mark
// at the very start dropped, a line kept to its first INPUT_CAPACITY + 1
// bytes, a carriage return at the end of what is kept dropped, the line cut
// at its first NUL and to INPUT_CAPACITY.
//
// The input is a series of chunks, each a length byte and that many bytes
// (fewer at the end of the input); the bytes of all chunks, joined, are
// what standard input holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/line_mode/splitter.h"

namespace {

using Lines = std::vector<std::string>;

[[noreturn]] void failure(const char* what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

Line_Splitter chunked_input;
Line_Splitter whole_input;
char line[INPUT_CAPACITY + 1];

void take_all(Line_Splitter& input, Lines& lines)
{
    size_t length = 0;
    while (splitter_take_line(input, line, sizeof line, &length))
        lines.emplace_back(line, length);
}

Lines by_the_rules(const std::string& bytes)
{
    Lines lines;
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        size_t raw_end = end == std::string::npos ? bytes.size() : end;
        std::string kept = bytes.substr(start, std::min(raw_end - start, INPUT_CAPACITY + 1));
        if (!kept.empty() && kept.back() == '\r')
            kept.pop_back();
        kept.resize(strnlen(kept.c_str(), kept.size()));
        if (kept.size() > INPUT_CAPACITY)
            kept.resize(INPUT_CAPACITY);
        lines.push_back(kept);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes;
    std::vector<size_t> chunk_ends;
    for (size_t at = 0; at < size;) {
        size_t length = std::min<size_t>(data[at], size - at - 1);
        bytes.append(reinterpret_cast<const char*>(data) + at + 1, length);
        chunk_ends.push_back(bytes.size());
        at += 1 + length;
    }

    Lines chunked;
    splitter_reset(chunked_input);
    size_t from = 0;
    for (size_t end : chunk_ends) {
        take_all(chunked_input, chunked);
        if (splitter_room(chunked_input) < end - from)
            failure("no room for a read after every whole line was taken");
        splitter_accept(chunked_input, bytes.data() + from, end - from);
        from = end;
    }
    take_all(chunked_input, chunked);
    splitter_end(chunked_input);
    take_all(chunked_input, chunked);
    if (splitter_take_byte(chunked_input) != -1)
        failure("bytes were left once every line was taken");

    Lines whole;
    splitter_reset(whole_input);
    if (splitter_room(whole_input) < bytes.size())
        failure("no room for the whole input at once");
    splitter_accept(whole_input, bytes.data(), bytes.size());
    splitter_end(whole_input);
    take_all(whole_input, whole);

    if (chunked != whole)
        failure("the lines differ when the bytes come in chunks");
    if (whole != by_the_rules(bytes))
        failure("the lines differ from the rules");
    return 0;
}
