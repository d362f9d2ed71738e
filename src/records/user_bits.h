#pragma once

#include <stdint.h>

namespace vestro {

// Every bit of a user's flags word and attributes word that the library tests, and nothing else.

// Flags word.
inline constexpr int32_t USER_FLAG_PERSONA = 0x20;
inline constexpr int32_t PERSONA_EXCLUDED_FLAGS = 0x4 | 0x10000 | 0x20000000;
inline constexpr int32_t PERSONA_TEST_MASK = USER_FLAG_PERSONA | PERSONA_EXCLUDED_FLAGS;
inline constexpr int32_t USER_FLAGS_MORWICK = 0x2000 | 0x4000;
inline constexpr int32_t USER_FLAG_CL_CONTAINER = 0x400000;

// Attributes word.
inline constexpr int32_t USER_ATTR_EXT_SDCARD = 0x80;
inline constexpr int32_t USER_ATTR_PREMIUM_CONTAINER = 0x10000000;

static_assert(PERSONA_EXCLUDED_FLAGS == 0x20010004);
static_assert(PERSONA_TEST_MASK == 0x20010024);
static_assert(USER_FLAGS_MORWICK == 0x6000);

}  // namespace vestro
