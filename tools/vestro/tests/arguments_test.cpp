// SPDX-License-Identifier: Apache-2.0
// Reading a function's arguments from the command line: numbers, ranges and texts.

#include "commands/arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace vestro::tool {
namespace {

// Checks parseArgument on one Parameter of each kind declared here. The call returns true with the
// result in value.number or value.text, or false with a one-line message in why. Two tables drive
// the numeric tests, one of accepted texts and one of refused ones, so that each range is tried at
// its ends and just past them; the last test covers texts and fields. The names in the constants
// matter, because the messages begin with them.
constexpr Parameter kUserId = {"USER_ID", ArgType::kInt};
constexpr Parameter kUid = {"UID", ArgType::kUid};
constexpr Parameter kCapacity = {"CAPACITY", ArgType::kCapacity};
constexpr Parameter kSize = {"SIZE", ArgType::kSize};
constexpr Parameter kField = {"U", ArgType::kField};
constexpr Parameter kText = {"PATH", ArgType::kText};

TEST(ArgumentsTest, ReadsNumbersInDecimalAndHexWithinTheirRanges) {
    struct Case {
        Parameter parameter;
        const char* text;
        // Wide enough for both ends of the ranges below: 4294967295 does not fit a 32-bit int, and
        // -2147483648 does not fit an unsigned one.
        int64_t expected;
    };
    for (const Case& c : {
                 // A sign may stand before the 0x, so "-0x10" is -16, and a leading zero does not
                 // mean octal, so "010" is 10.
                 Case{kUserId, "10", 10},
                 Case{kUserId, "-1", -1},
                 Case{kUserId, "+7", 7},
                 Case{kUserId, "0x10", 16},
                 Case{kUserId, "0X1f", 31},
                 Case{kUserId, "-0x10", -16},
                 Case{kUserId, "010", 10},
                 Case{kUserId, "2147483647", 2147483647},
                 Case{kUserId, "-2147483648", -2147483648LL},
                 Case{kUid, "0", 0},
                 Case{kUid, "4294967295", 4294967295LL},
                 Case{kUid, "0xffffffff", 4294967295LL},
                 Case{kCapacity, "0", 0},
                 Case{kCapacity, "65536", 65536},
                 Case{kSize, "1048576", 1048576},
         }) {
        ArgValue value;
        std::string why;
        EXPECT_TRUE(parseArgument(c.parameter, c.text, &value, &why)) << c.text << ": " << why;
        EXPECT_EQ(c.expected, value.number) << c.text;
    }
}

TEST(ArgumentsTest, RefusesWhatIsNoNumberOrOutOfRangeAndSaysWhich) {
    struct Case {
        Parameter parameter;
        const char* text;
        const char* why;
    };
    for (const Case& c : {
                 // A malformed text and a number out of range get different messages.
                 // "99999999999999999999" is too large even for 64 bits and must still be called
                 // out of range, not mistaken for a text that is no number.
                 Case{kUserId, "ten", "USER_ID \"ten\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "", "USER_ID \"\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "0x", "USER_ID \"0x\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "-", "USER_ID \"-\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "--1", "USER_ID \"--1\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "-+1", "USER_ID \"-+1\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, " 1", "USER_ID \" 1\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "1 ", "USER_ID \"1 \" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "1e3", "USER_ID \"1e3\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "0x1g", "USER_ID \"0x1g\" is not a number (decimal or 0x hex)"},
                 Case{kUserId, "2147483648",
                      "USER_ID \"2147483648\" is out of range (-2147483648 to 2147483647)"},
                 Case{kUserId, "-2147483649",
                      "USER_ID \"-2147483649\" is out of range (-2147483648 to 2147483647)"},
                 Case{kUserId, "99999999999999999999",
                      "USER_ID \"99999999999999999999\" is out of range (-2147483648 to "
                      "2147483647)"},
                 Case{kUid, "-1", "UID \"-1\" is out of range (0 to 4294967295)"},
                 Case{kUid, "0x100000000", "UID \"0x100000000\" is out of range (0 to 4294967295)"},
                 Case{kCapacity, "65537", "CAPACITY \"65537\" is out of range (0 to 65536)"},
                 Case{kCapacity, "-1", "CAPACITY \"-1\" is out of range (0 to 65536)"},
                 Case{kSize, "1048577", "SIZE \"1048577\" is out of range (0 to 1048576)"},
         }) {
        ArgValue value;
        std::string why;
        EXPECT_FALSE(parseArgument(c.parameter, c.text, &value, &why)) << c.text;
        EXPECT_EQ(c.why, why);
    }
}

TEST(ArgumentsTest, TakesTextsAsGivenAndFieldsUpTo127Bytes) {
    // Shared by the calls below, so a success must replace the text left by the one before: the
    // empty text is expected to read back empty after "-x y\n".
    ArgValue value;
    std::string why;
    ASSERT_TRUE(parseArgument(kText, "-x y\n", &value, &why));
    EXPECT_EQ("-x y\n", value.text);
    ASSERT_TRUE(parseArgument(kText, "", &value, &why));
    EXPECT_EQ("", value.text);

    ASSERT_TRUE(parseArgument(kField, std::string(127, 'u'), &value, &why));
    EXPECT_EQ(std::string(127, 'u'), value.text);
    // One byte past the limit of 127. The message shows only the first and last 32 bytes with
    // "..." between them, so a long argument cannot flood the line.
    const std::string tooLong(128, 'u');
    EXPECT_FALSE(parseArgument(kField, tooLong, &value, &why));
    EXPECT_EQ("U \"" + std::string(32, 'u') + "..." + std::string(32, 'u') +
                      "\" is too long (at most 127 bytes)",
              why);
}

}  // namespace
}  // namespace vestro::tool
