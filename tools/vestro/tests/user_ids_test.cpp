// SPDX-License-Identifier: Apache-2.0
// Where the tool finds the users: the names of record files and the entries of a userinfo list.

#include "device/user_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mount_lines.h"

namespace vestro::tool {
namespace {

// Tables of inputs and expected answers pin down how user IDs are read from record file names,
// userinfo lists and storage mount points, and how an ID becomes its first application UID. Each
// test declares its own Case, walks the rows and compares with EXPECT_EQ, which does not stop at a
// failure, so one wrong row leaves the later ones checked. The row's input is streamed into the
// message to tell which one failed. An expected nullopt means the input is refused, which differs
// from the real answers 0 and -1. The tests share no state and may run in any order.
TEST(UserSourcesTest, RecordFileNamesAreTheIdInPlainDecimal) {
    struct Case {
        const char* name;
        std::optional<int> id;
    };
    // The refused names fail at different steps. "010" and "-0" parse as 10 and 0 but are not what
    // those numbers print as; "+10" fails because from_chars takes no plus sign, and 2147483648 is
    // one past the largest int. "10.XML" shows that the suffix is matched by case, and ".xml"
    // leaves an empty text to parse.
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

TEST(UserSourcesTest, AFirstApplicationUidIsOneThatAUidTHolds) {
    struct Case {
        int id;
        std::optional<uid_t> uid;
    };
    // The edge lies between 42949 and 42950: 42949 x 100000 + 10000 is 4294910000, still below
    // 4294967295, while 42950 gives 4295010000, which 32 bits would turn into 42704, a UID in the
    // range of user 0.
    for (const Case& c : {
                 Case{0, 10000},
                 Case{10, 1010000},
                 Case{42949, 4294910000u},
                 // Past it, ID x 100000 + 10000 wraps to a UID of another user's.
                 Case{42950, std::nullopt},
                 Case{70009, std::nullopt},
                 Case{2147483647, std::nullopt},
                 Case{-1, std::nullopt},
                 Case{-2147483647 - 1, std::nullopt},
         }) {
        EXPECT_EQ(c.uid, firstApplicationUid(c.id)) << c.id;
    }
}

TEST(UserSourcesTest, UserinfoEntriesAreCutAsThePlatformCutsThem) {
    struct Case {
        const char* list;
        std::vector<int> ids;
    };
    // Duplicates stay, in list order, and an ID without flags still counts. Blanks after a
    // separator do no harm because strtol skips leading white space. In "10,32::11,48" the second
    // ID token is ":11", which has no leading digits and so reads as 0, as "nonesuch" does.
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

TEST(UserSourcesTest, MountPointsAreTheSecondItemOfEachLine) {
    struct Case {
        const char* table;
        std::vector<std::string> points;
    };
    for (const Case& c : {
                 Case{"", {}},
                 Case{"tmpfs /mnt tmpfs rw 0 0\n/dev/fuse /mnt/user/0/emulated fuse rw 0 0\n",
                      {"/mnt", "/mnt/user/0/emulated"}},
                 // The last line needs no newline; blanks and tabs separate alike.
                 Case{"tmpfs\t/mnt\ttmpfs rw 0 0\n  tmpfs   /data tmpfs", {"/mnt", "/data"}},
                 // Escapes stay as the kernel writes them.
                 Case{"tmpfs /mnt/a\\040b tmpfs rw 0 0\n", {"/mnt/a\\040b"}},
                 // A line of fewer than two items, or none, names no mount point.
                 Case{"tmpfs\n\n   \ntmpfs /mnt\n", {"/mnt"}},
         }) {
        EXPECT_EQ(c.points, sandbox::mountPointsOf(c.table)) << c.table;
    }
}

TEST(UserSourcesTest, StorageMountPointsNameTheirUser) {
    struct Case {
        const char* mountPoint;
        std::optional<int> id;
    };
    // The ID must directly follow one of the known prefixes and end at a slash or at the end of
    // the path. "/mnt/user/" and "/mnt/user//10" both leave an empty component, which is no
    // number. In "/mnt/runtime/emulated/31" the view component takes "emulated", and the "/31"
    // left over does not go on with "/emulated/". The -1 row shows that negative IDs pass here,
    // unlike in firstApplicationUid.
    for (const Case& c : {
                 Case{"/mnt/user/10/emulated", 10},
                 Case{"/mnt/user/10", 10},
                 Case{"/mnt/pass_through/0/emulated", 0},
                 Case{"/storage/emulated/30", 30},
                 Case{"/storage/emulated/30/Android/obb", 30},
                 Case{"/mnt/runtime/default/emulated/31", 31},
                 Case{"/mnt/runtime/write/emulated/31/", 31},
                 Case{"/data/zelk/sdcard/32", 32},
                 Case{"/mnt/user/-1/emulated", -1},
                 // The shared trees themselves, and what holds no user ID in plain decimal.
                 Case{"/storage/emulated", std::nullopt},
                 Case{"/storage/emulated/obb", std::nullopt},
                 Case{"/data/zelk/sdcard", std::nullopt},
                 Case{"/mnt/user", std::nullopt},
                 Case{"/mnt/user/", std::nullopt},
                 Case{"/mnt/user//10", std::nullopt},
                 Case{"/mnt/user/010/emulated", std::nullopt},
                 Case{"/mnt/user/10x", std::nullopt},
                 Case{"/mnt/runtime/emulated/31", std::nullopt},
                 Case{"/mnt/runtime//emulated/31", std::nullopt},
                 Case{"/mnt/runtime/default/31", std::nullopt},
                 Case{"/mnt/users/10", std::nullopt},
                 Case{"/mnt/media_rw/3A1F-0C2B", std::nullopt},
                 Case{"/data/media/10", std::nullopt},
         }) {
        EXPECT_EQ(c.id, storageUserId(c.mountPoint)) << c.mountPoint;
    }
}

}  // namespace
}  // namespace vestro::tool
