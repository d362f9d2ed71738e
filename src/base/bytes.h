// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace vestro {

// The scans that test a word's bytes at once take its lowest byte for the first in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");

// The blanks that end a number's leading white space and a mount-table item: the C locale's
// isspace().
constexpr bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace vestro
