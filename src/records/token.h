// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace vestro {

// The double-quoted value after the first occurrence of key in line, into a token buffer of
// kTokenSize bytes. Returns 0 when key was found, -1 otherwise (token untouched).
int parseToken(const char* line, const char* key, char* token);

// Cuts the value out of what follows a key on a line (up to the line's NUL, its newline included)
// into a token buffer of kTokenSize bytes: its first 63 bytes, then NULs.
void cutValue(std::string_view rest, char* token);

}  // namespace vestro
