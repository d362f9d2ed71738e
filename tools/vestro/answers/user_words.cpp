// SPDX-License-Identifier: Apache-2.0
#include "answers/user_words.h"

#include <stdint.h>

#include <span>

#include "output/report.h"
#include "records/user_bits.h"

namespace vestro::tool {
namespace {

std::string wordText(int word, std::span<const UserBit> bits) {
    std::string names;
    uint32_t rest = static_cast<uint32_t>(word);
    for (const auto& [name, mask] : bits) {
        if ((rest & static_cast<uint32_t>(mask)) == 0) continue;
        names += std::string(names.empty() ? "" : "|") + name;
        rest &= ~static_cast<uint32_t>(mask);
    }
    if (names.empty()) return hexWord(word);
    if (rest != 0) names += "|" + hexWord(static_cast<int>(rest));
    return hexWord(word) + " (" + names + ")";
}

}  // namespace

std::string flagsText(int flags) {
    return wordText(flags, kFlagBits);
}

std::string attributesText(int attributes) {
    return wordText(attributes, kAttributeBits);
}

}  // namespace vestro::tool
