// SPDX-License-Identifier: Apache-2.0
// Texts from outside as messages show them: on one line, every byte unambiguous, cut to a
// readable length with both ends kept.

#include "output/printable.h"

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
                 // Valid UTF-8 shows as it is; a byte outside a valid sequence in octal, which no
                 // text given literally yields (its backslash would be doubled).
                 Case{"caf\xc3\xa9", 8, "\"caf\xc3\xa9\"", "caf\xc3\xa9"},
                 Case{"\xf0\x9f\x98\x80", 8, "\"\xf0\x9f\x98\x80\"", "\xf0\x9f\x98\x80"},
                 Case{"a\xff\xfe", 8, "\"a\\377\\376\"", "a\\377\\376"},
                 Case{"\\377", 8, "\"\\\\377\"", "\\\\377"},
                 // Overlong forms, surrogates, past U+10FFFF, a stray continuation byte, a
                 // sequence cut short: each byte on its own.
                 Case{"\xc0\xaf", 8, "\"\\300\\257\"", "\\300\\257"},
                 Case{"\xed\xa0\x80", 16, "\"\\355\\240\\200\"", "\\355\\240\\200"},
                 Case{"\xf4\x90\x80\x80", 16, "\"\\364\\220\\200\\200\"", "\\364\\220\\200\\200"},
                 Case{"\x80"
                      "a",
                      8, "\"\\200a\"", "\\200a"},
                 Case{"\xe2\x82", 8, "\"\\342\\202\"", "\\342\\202"},
                 // Control and format characters that would act on a terminal, or hide or
                 // reorder what follows: C1's CSI, the right-to-left override, a tag.
                 Case{"\xc2\x9b"
                      "2J",
                      8, "\"\\u009b2J\"", "\\u009b2J"},
                 Case{"a\xe2\x80\xae"
                      "b",
                      8, "\"a\\u202eb\"", "a\\u202eb"},
                 Case{"\xf3\xa0\x80\x81", 8, "\"\\U000e0001\"", "\\U000e0001"},
                 // A cut splits no sequence.
                 Case{"\xc3\xa9\xc3\xa9\xc3\xa9x", 4, "\"\xc3\xa9...\xc3\xa9x\"",
                      "\xc3\xa9...\xc3\xa9x"},
         }) {
        EXPECT_EQ(c.quoted, quotedCut(c.text, c.max)) << c.printable;
        EXPECT_EQ(c.printable, printable(c.text, c.max)) << c.printable;
    }
}

// The edges of each length of sequence: the lowest and highest code point it holds, the overlong
// form just below, the surrogates, the code points past U+10FFFF, a sequence cut short, and a
// continuation byte out of its range at each place.
TEST(PrintableTest, AValidSequenceEndsExactlyAtEachEdgeOfTheRule) {
    struct Case {
        std::string text;
        size_t length;  // 0: its first byte begins no valid sequence
        char32_t point;
    };
    for (const Case& c : {
                 Case{std::string(1, '\0'), 1, 0x00},
                 Case{"\x7f", 1, 0x7f},
                 Case{"\x80", 0, 0},
                 Case{"\xbf", 0, 0},
                 // Two bytes.
                 Case{"\xc0\x80", 0, 0},
                 Case{"\xc1\xbf", 0, 0},
                 Case{"\xc2\x80", 2, 0x80},
                 Case{"\xdf\xbf", 2, 0x7ff},
                 Case{"\xdf\xbfz", 2, 0x7ff},
                 Case{"\xc3", 0, 0},
                 Case{"\xc3\x41", 0, 0},
                 Case{"\xc3\x7f", 0, 0},
                 Case{"\xc3\xc0", 0, 0},
                 // Three bytes.
                 Case{"\xe0\x9f\xbf", 0, 0},
                 Case{"\xe0\xa0\x80", 3, 0x800},
                 Case{"\xed\x9f\xbf", 3, 0xd7ff},
                 Case{"\xed\xa0\x80", 0, 0},
                 Case{"\xed\xbf\xbf", 0, 0},
                 Case{"\xee\x80\x80", 3, 0xe000},
                 Case{"\xef\xbf\xbf", 3, 0xffff},
                 Case{"\xe2\x82", 0, 0},
                 Case{"\xe2\x41\xac", 0, 0},
                 Case{"\xe2\x82\x41", 0, 0},
                 Case{"\xe2\x82\xc0", 0, 0},
                 Case{"\xe0\xc0\x80", 0, 0},
                 Case{"\xed\x80\xc0", 0, 0},
                 // Four bytes.
                 Case{"\xf0\x8f\xbf\xbf", 0, 0},
                 Case{"\xf0\x90\x80\x80", 4, 0x10000},
                 Case{"\xf4\x8f\xbf\xbf", 4, 0x10ffff},
                 Case{"\xf4\x90\x80\x80", 0, 0},
                 Case{"\xf5\x80\x80\x80", 0, 0},
                 Case{"\xf0\x9f\x98", 0, 0},
                 Case{"\xf0\x41\x98\x80", 0, 0},
                 Case{"\xf0\x9f\x41\x80", 0, 0},
                 Case{"\xf0\x9f\x98\x41", 0, 0},
                 Case{"\xf0\x9f\x98\xc0", 0, 0},
                 Case{"\xf3\xc0\x80\x80", 0, 0},
                 // Lead bytes of the longer forms that UTF-8 no longer has.
                 Case{"\xf8\x88\x80\x80\x80", 0, 0},
                 Case{"\xfc\x84\x80\x80\x80\x80", 0, 0},
                 Case{"\xff", 0, 0},
         }) {
        EXPECT_EQ(c.length, utf8SequenceLength(c.text)) << printable(c.text);
        if (c.length == 0) {
            // Each byte on its own: the first in octal, the rest as they begin sequences anew.
            EXPECT_EQ(0u, printable(c.text).find('\\')) << printable(c.text);
            continue;
        }
        EXPECT_EQ(c.point, codePointOf(c.text.substr(0, c.length))) << printable(c.text);
    }
    // A sequence cut short by the end of the text, though the bytes after that end would go on.
    const std::string_view whole = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    for (const auto& [start, size] : {std::pair{0, 1}, {2, 2}, {5, 3}}) {
        EXPECT_EQ(0u, utf8SequenceLength(whole.substr(start, size))) << start << " " << size;
        EXPECT_EQ(size + 1u, utf8SequenceLength(whole.substr(start, size + 1)));
    }
}

TEST(PrintableTest, ShowsAnArgumentOf100KilobytesInLessThanALine) {
    const std::string huge = std::string(50000, 'a') + std::string(50000, 'z');
    EXPECT_EQ("\"" + std::string(32, 'a') + "..." + std::string(32, 'z') + "\"", quotedCut(huge));
    EXPECT_EQ(kShownPathLength + 3, printable(huge).size());
}

}  // namespace
}  // namespace vestro::tool
