// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include <limits>

#include "base/bytes.h"

namespace vestro {

// The number every user file and userinfo list writes: white space skipped, an optional sign, the
// decimal digits up to the first other byte; no digits read as 0. Out of range, the value saturates
// at 64 bits and keeps its low 32 bits, as a 64-bit strtol() cast to int does, so a flags word
// written as an unsigned decimal keeps its bits.
// Inline: the userinfo list converts a token an entry, and the call would cost more than the
// conversion.
inline int32_t leadingInt(const char* text) {
    const char* p = text;
    while (isBlank(*p)) ++p;

    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');

    const uint64_t limit = negative ? uint64_t{1} << 63 : std::numeric_limits<int64_t>::max();
    uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const uint64_t bits = negative ? 0 - magnitude : magnitude;
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

}  // namespace vestro
