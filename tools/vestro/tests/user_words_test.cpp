// SPDX-License-Identifier: Apache-2.0
// The flags and attributes words as user ID shows them: the bits that the library tests by name.

#include "answers/user_words.h"

#include <gtest/gtest.h>

namespace vestro::tool {
namespace {

TEST(UserWordsTest, TheBitsThatTheLibraryTestsAreNamedAndTheRestShownInHex) {
    struct Case {
        int word;
        const char* flags;
        const char* attributes;
    };
    for (const Case& c : {
                 Case{0, "0x00000000", "0x00000000"},
                 Case{0x1030, "0x00001030 (PERSONA|0x00001010)", "0x00001030"},
                 Case{0xc13, "0x00000c13", "0x00000c13"},
                 // A group's bits share its name, whichever of them is set.
                 Case{0x4, "0x00000004 (PERSONA_EXCLUDED)", "0x00000004"},
                 Case{0x20010024, "0x20010024 (PERSONA|PERSONA_EXCLUDED)", "0x20010024"},
                 Case{0x2000, "0x00002000 (MORWICK)", "0x00002000"},
                 Case{0x6000, "0x00006000 (MORWICK)", "0x00006000"},
                 Case{0x401010, "0x00401010 (CL_CONTAINER|0x00001010)", "0x00401010"},
                 Case{0x80, "0x00000080", "0x00000080 (EXT_SDCARD)"},
                 Case{0x182, "0x00000182", "0x00000182 (EXT_SDCARD|0x00000102)"},
                 Case{0x10000080, "0x10000080", "0x10000080 (EXT_SDCARD|PREMIUM_CONTAINER)"},
                 // The sign bit is a bit like any other.
                 Case{-1, "0xffffffff (PERSONA|PERSONA_EXCLUDED|MORWICK|CL_CONTAINER|0xdfbe9fdb)",
                      "0xffffffff (EXT_SDCARD|PREMIUM_CONTAINER|0xefffff7f)"},
         }) {
        EXPECT_EQ(c.flags, flagsText(c.word)) << std::hex << c.word;
        EXPECT_EQ(c.attributes, attributesText(c.word)) << std::hex << c.word;
    }
}

}  // namespace
}  // namespace vestro::tool
