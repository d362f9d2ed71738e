// SPDX-License-Identifier: Apache-2.0
// Texts from outside as messages show them: on one line, every byte unambiguous, cut to a
// readable length with both ends kept.

#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace vestro::tool {
namespace {

TEST(PrintableTest, EscapesControlBytesAndCutsTheMiddleOfALongText) {
    struct Case {
        std::string text;
        size_t max;
        std::string quoted;
        std::string printable;
    };
    for (const Case& c : {
                 Case{"users", 8, "\"users\"", "users"},
                 Case{"", 8, "\"\"", ""},
                 // Exactly max bytes stay whole; one more is cut to max/2 at each end.
                 Case{"12345678", 8, "\"12345678\"", "12345678"},
                 Case{"123456789", 8, "\"1234...6789\"", "1234...6789"},
                 // A terminal's escape sequences and a newline cannot act or break the line.
                 Case{"\x1b[2J\nx", 16, "\"\\033[2J\\nx\"", "\\033[2J\\nx"},
                 Case{std::string("a\0b", 3), 8, "\"a\\000b\"", "a\\000b"},
                 // Escapes are made after the cut, so none is split.
                 Case{"\n\n\n\n\n\n\n\n\n\n", 4, "\"\\n\\n...\\n\\n\"", "\\n\\n...\\n\\n"},
                 // Quotes are escaped only inside quotes; a backslash always.
                 Case{"a\"b\\c", 8, "\"a\\\"b\\\\c\"", "a\"b\\\\c"},
                 Case{"caf\xc3\xa9", 8, "\"caf\\303\\251\"", "caf\\303\\251"},
         }) {
        EXPECT_EQ(c.quoted, quotedCut(c.text, c.max)) << c.printable;
        EXPECT_EQ(c.printable, printable(c.text, c.max)) << c.printable;
    }
}

TEST(PrintableTest, ShowsAnArgumentOf100KilobytesInLessThanALine) {
    const std::string huge = std::string(50000, 'a') + std::string(50000, 'z');
    EXPECT_EQ("\"" + std::string(32, 'a') + "..." + std::string(32, 'z') + "\"", quotedCut(huge));
    EXPECT_EQ(kShownPathLength + 3, printable(huge).size());
}

}  // namespace
}  // namespace vestro::tool
