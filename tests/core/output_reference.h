// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console routine as it stood before its fast paths, for the
// differential test: the same calls through both must reach the layer alike.
#pragma once

#include <cstdint>

struct Output_Box;

namespace reference {

void output(Output_Box* box, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

extern uint32_t current_column;
extern int32_t num_lines;

} // namespace reference
