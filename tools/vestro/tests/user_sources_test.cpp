// Where the tool finds the users: the names of record files and the entries of a userinfo list.

#include "user_sources.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vestro::tool {
namespace {

// Two tables check the reading of user IDs, one from record file names and one from userinfo
// lists. A name yields one ID or nullopt, while a list yields a vector in list order that may be
// empty. The rows are independent, and a mismatch prints the input it came from.
TEST(UserSourcesTest, RecordFileNamesAreTheIdInPlainDecimal) {
    struct Case {
        const char* name;
        std::optional<int> id;
    };
    // Accepted names run from -1 up to the largest int; a name is refused unless printing the
    // parsed number gives back the very same digits.
    for (const Case& c : {
                 Case{"0.xml", 0},
                 Case{"10.xml", 10},
                 Case{"150.xml", 150},
                 Case{"-1.xml", -1},
                 Case{"2147483647.xml", 2147483647},
                 Case{"010.xml", std::nullopt},
                 Case{"+10.xml", std::nullopt},
                 Case{"-0.xml", std::nullopt},
                 Case{"2147483648.xml", std::nullopt},
                 Case{"userlist.xml", std::nullopt},
                 Case{"10.xml.bak", std::nullopt},
                 Case{"10.XML", std::nullopt},
                 Case{".xml", std::nullopt},
                 Case{"10", std::nullopt},
         }) {
        EXPECT_EQ(c.id, recordFileUserId(c.name)) << c.name;
    }
}

TEST(UserSourcesTest, UserinfoEntriesAreCutAsThePlatformCutsThem) {
    struct Case {
        const char* list;
        std::vector<int> ids;
    };
    // An empty list gives no IDs, but text without a number gives one entry with ID 0: the cutting
    // goes by separators alone and does not check that a token is numeric.
    for (const Case& c : {
                 Case{"", {}},
                 Case{"10,32", {10}},
                 Case{"10,32:11,48", {10, 11}},
                 Case{"10,32:11,48:", {10, 11}},
                 Case{"10,48:10,0", {10, 10}},
                 Case{"10", {10}},
                 Case{"10,32:11", {10, 11}},
                 Case{"10, 32: 11, 48", {10, 11}},
                 // The flags token ",32" takes the second comma; the ID token ":11" the colon.
                 Case{"10,,32:11,48", {10, 11}},
                 Case{"10,32::11,48", {10, 0}},
                 Case{"nonesuch", {0}},
         }) {
        EXPECT_EQ(c.ids, userinfoListIds(c.list)) << c.list;
    }
}

}  // namespace
}  // namespace vestro::tool
