// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The two failure reports. Both return, and the caller goes on.
#pragma once

#include <cstdint>

// A framed report on standard error.
void error(const char* description, const char* file, int32_t line);

// A message box with the system's text for the last error code.
void win_error(const char* description, const char* file, int32_t line);
