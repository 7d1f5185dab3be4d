// The clock and the system's error texts, as both Linux layers give them.
#pragma once

#include <cstdint>

bool posix_counter_frequency(int64_t* frequency);
bool posix_counter_now(int64_t* count);
unsigned long posix_last_error();
char* posix_system_error_text(unsigned long code);
void posix_release_error_text(char* text);
