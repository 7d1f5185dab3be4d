// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The Windows layer's record, for WinMain and for the test programs that
// drive the layer without it (the box check and the benchmark).
#pragma once

struct Platform;

// The layer's record, for the given instance handles and show command (the
// handles are HINSTANCEs; this header stays free of windows.h).
const Platform* win32_platform(void* program, void* previous, int show);
