#pragma once
// Millisecond tick counter since an arbitrary start, wrapping at 32 bits.
#include <cstdint>

uint32_t GetTickCount();
