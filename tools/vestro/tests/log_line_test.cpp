// SPDX-License-Identifier: Apache-2.0
// How --log shows a line of the library's: buffer, priority, tag and the exact text.

#include "output/log_line.h"

#include <gtest/gtest.h>

namespace vestro::tool {
namespace {

// Checks the exact text made from a log record and from a quoted string. The first number selects
// the buffer's name and the second the priority's; numbers without a name, such as 9 and 12, are
// shown as digits.
TEST(LogLineTest, ShowsBufferPriorityTagAndTheTextQuoted) {
    EXPECT_EQ("log system error libvestro: \"Couldn't open the File - /x - No such file\"",
              describeLogLine({3, 6, "libvestro", "Couldn't open the File - /x - No such file"}));
    EXPECT_EQ("log system info libvestro: \"umount_sub_dirs: unmounting [/mnt/a]\\n\"",
              describeLogLine({3, 4, "libvestro", "umount_sub_dirs: unmounting [/mnt/a]\n"}));
    EXPECT_EQ("log main debug libvestro: \"ODE-In-Progress..\"",
              describeLogLine({0, 3, "libvestro", "ODE-In-Progress.."}));
    EXPECT_EQ("log 9 12 other: \"\"", describeLogLine({9, 12, "other", ""}));
}

TEST(LogLineTest, QuotedShowsEveryByteUnambiguously) {
    EXPECT_EQ("\"plain text\"", quoted("plain text"));
    EXPECT_EQ("\"\\\"q\\\" \\\\ \\n\\r\\t\"", quoted("\"q\" \\ \n\r\t"));
    // The length of 6 keeps the zero byte, at which a plain literal would end. The literal is
    // split so that \x01 does not absorb the 1 after it.
    EXPECT_EQ("\"a\\000b\\0011\\377\"", quoted(std::string_view("a\0b\x01"
                                                                "1\xff",
                                                                6)));
}

}  // namespace
}  // namespace vestro::tool
