#pragma once

namespace vestro {

// The double-quoted value after the first occurrence of key in line, into a token buffer of
// kTokenSize bytes. Returns 0 when key was found, -1 otherwise (token untouched).
int parseToken(const char* line, const char* key, char* token);

}  // namespace vestro
