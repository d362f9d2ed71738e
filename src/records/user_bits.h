// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

namespace vestro {

// Every bit of a user's flags word and attributes word that the library tests, and nothing else.

// Flags word.
inline constexpr int32_t kPersonaFlag = 0x20;
inline constexpr int32_t kPersonaExcludedFlags = 0x4 | 0x10000 | 0x20000000;
inline constexpr int32_t kPersonaTestMask = kPersonaFlag | kPersonaExcludedFlags;
inline constexpr int32_t kMorwickFlags = 0x2000 | 0x4000;
inline constexpr int32_t kClContainerFlag = 0x400000;

// Attributes word.
inline constexpr int32_t kExtSdcardAttribute = 0x80;
inline constexpr int32_t kPremiumContainerAttribute = 0x10000000;

// Each bit above by the name that decoded words show it under ("PERSONA|0x00001010"); a group's
// bits share its name.
struct UserBit {
    const char* name;
    int32_t mask;
};
inline constexpr UserBit kFlagBits[] = {
        {"PERSONA", kPersonaFlag},
        {"PERSONA_EXCLUDED", kPersonaExcludedFlags},
        {"MORWICK", kMorwickFlags},
        {"CL_CONTAINER", kClContainerFlag},
};
inline constexpr UserBit kAttributeBits[] = {
        {"EXT_SDCARD", kExtSdcardAttribute},
        {"PREMIUM_CONTAINER", kPremiumContainerAttribute},
};

static_assert(kPersonaExcludedFlags == 0x20010004);
static_assert(kPersonaTestMask == 0x20010024);
static_assert(kMorwickFlags == 0x6000);

}  // namespace vestro
