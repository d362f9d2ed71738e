// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace vestro::tool {

// A flags word or an attributes word in hex, then the names of the bits that the library tests and
// the rest in hex: "0x00001030 (PERSONA|0x00001010)"; a word without any of them is its hex alone.
std::string flagsText(int flags);
std::string attributesText(int attributes);

}  // namespace vestro::tool
