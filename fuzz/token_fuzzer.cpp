// SPDX-License-Identifier: Apache-2.0
// The token parser on any line and key: the first byte of the input splits them.

#include <stdint.h>
#include <string.h>

#include <string>

#include "records/record_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t keyLength = data[0] % 16;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string key = input.substr(0, keyLength);
    std::string line = input.substr(std::min(keyLength, input.size()));
    if (key.empty()) key = "flags=";

    char token[vestro::kTokenSize + 1];
    token[vestro::kTokenSize] = 'G';  // a guard byte the parser must never reach
    if (vestro::parseToken(line.c_str(), key.c_str(), token) == 0) {
        if (token[vestro::kTokenSize - 1] != '\0' || token[vestro::kTokenSize] != 'G')
            __builtin_trap();
        vestro::leadingInt(token);
    }
    vestro::leadingInt(line.c_str());
    return 0;
}
