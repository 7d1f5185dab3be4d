// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Windows layer's record, for WinMain and for the test programs that
// drive the layer without it (the box check and the benchmark).
#pragma once

struct Platform;

// The layer's record, for the given instance handles and show command (the
// handles are HINSTANCEs; this header stays free of windows.h).
const Platform* win32_platform(void* program, void* previous, int show);

// Standard input, output and error without the runtime's newline
// translation, so that standard output carries the same bytes as the Linux
// program's. WinMain sets them so before the game starts, and the benchmark
// does the same, so that it times the writes the game makes.
void win32_binary_streams();
