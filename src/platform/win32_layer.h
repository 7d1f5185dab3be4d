// The Windows layer for the programs that drive it without WinMain: the
// box check and the benchmark under tests/windows.
#pragma once

struct Platform;

// The layer's record, for the given instance handles and show command (the
// handles are HINSTANCEs; this header stays free of windows.h).
const Platform* win32_platform(void* program, void* previous, int show);
