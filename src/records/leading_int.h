#pragma once

#include <stdint.h>

namespace vestro {

// The number every user file and userinfo list writes: white space skipped, an optional sign, the
// decimal digits up to the first other byte; no digits read as 0. Out of range, the value saturates
// at 64 bits and keeps its low 32 bits, as a 64-bit strtol() cast to int does, so a flags word
// written as an unsigned decimal keeps its bits.
int32_t leadingInt(const char* text);

}  // namespace vestro
