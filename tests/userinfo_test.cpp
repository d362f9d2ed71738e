// SPDX-License-Identifier: Apache-2.0
// The userinfo property and list: list lookups and scans, the flags word from the property or the
// record file, and the personas from the property or the persona list.

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "fixture.h"

namespace vestro::testing {
namespace {

using fakes::systemError;
using fakes::takeLog;
using fakes::takePropertyReads;
using Ids = std::vector<int>;
using Log = std::vector<fakes::LogLine>;

constexpr char kUserInfo[] = "persist.sys.zelk.userinfo";
constexpr int kUnwritten = 0x5a5a5a5a;

void setUserInfo(const std::string& value) {
    fakes::setProperty(kUserInfo, value);
}

// The list as the library left it, every byte up to the original length, with "|" for a NUL.
std::string bytes(const std::vector<char>& list) {
    std::string text(list.data(), list.size() - 1);
    std::replace(text.begin(), text.end(), '\0', '|');
    return text;
}

std::vector<char> writable(const std::string& text) {
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

int flagsInList(int userId, const std::string& list) {
    std::vector<char> copy = writable(list);
    return getUserFlagsProp(userId, copy.data());
}

// Runs scan over an array one slot larger than capacity, checks that it stored at most capacity
// IDs and wrote no slot past them, and gives the IDs stored.
template <typename Scan>
Ids collect(uint64_t capacity, Scan scan) {
    std::vector<int> slots(capacity + 1, kUnwritten);
    const int result = scan(slots.data(), capacity);
    EXPECT_GE(result, 0);
    EXPECT_LE(static_cast<uint64_t>(result), capacity);
    const size_t stored = std::min<uint64_t>(std::max(result, 0), capacity);
    for (size_t i = stored; i < slots.size(); ++i) EXPECT_EQ(kUnwritten, slots[i]) << "slot " << i;
    return Ids(slots.begin(), slots.begin() + stored);
}

Ids scanList(const std::string& list, uint64_t capacity) {
    std::vector<char> copy = writable(list);
    return collect(capacity,
                   [&](int* ids, uint64_t size) { return scanZelkUsers(ids, size, copy.data()); });
}

Ids scanLegacy(uint64_t capacity) {
    return collect(capacity, scanLegacyPersonas);
}

Ids scanZelk(uint64_t capacity) {
    return collect(capacity, scanZelkPersonas);
}

class UserInfoListTest : public PlatformTest {};

TEST_F(UserInfoListTest, LooksUpTheFirstEntryOfTheUser) {
    struct Case {
        const char* list;
        int userId;
        int flags;
    };
    const Case cases[] = {
            {"10,48:11,32", 10, 48},
            {"10,48:11,32", 11, 32},
            {"10,48:11,32", 12, 0},
            {"10,32", 10, 32},
            {"10,32", 11, 0},
            {"10,32:", 10, 32},      // a final ":" changes nothing
            {"10,48:10,0", 10, 48},  // the first entry decides
            {"10,0:10,48", 10, 0},
            {"10, 32: 11, 48", 10, 32},  // white space after a separator is skipped
            {"10, 32: 11, 48", 11, 48},
            {" 10 , 32 ", 10, 32},  // and after a number ignored
            {"-5,7", -5, 7},
            {"10,-1", 10, -1},
            {"10,-10", 10, -10},  // a zero among a negative number's digits
            {"-100,5", -100, 5},
            {"10,4294967295", 10, -1},  // written unsigned, the word keeps its bits
            {"10,0x20", 10, 0},         // decimal only
            // An ID keeps the low 32 bits of its value, which saturates past 63 bits: 18 digits
            // do not reach them, 19 may.
            {"4294967306,5", 10, 5},
            {"100000000000000010,5", 1569325066, 5},
            {"9223372036854775817,5", -1, 5},
            {"9223372036854775817,5", 9, 0},
            {"-4294967306,5", -10, 5},
            {"10,abc", 10, 0},
            // A doubled separator shifts the reading: the flags token ",32" reads 0 ...
            {"10,,32", 10, 0},
            // ... and the ID token ":11" reads 0, so that entry is user 0 with 48.
            {"10,32::11,48", 0, 48},
            {"10,32::11,48", 11, 0},
            // The ID ends at "," only, the flags word at ":" only.
            {"10:32,11,48", 10, 11},
            {":::,5", 0, 5},
            // An ID without its flags word answers 0.
            {"10,32:11", 11, 0},
            {"11", 11, 0},
            {"", 0, 0},
            {",,,", 0, 0},
            {":::", 0, 0},
            {"none", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.flags, flagsInList(c.userId, c.list)) << c.list << " for user " << c.userId;
    }
    EXPECT_EQ(0, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(UserInfoListTest, CutsTheListInPlaceOnlyAsFarAsItReads) {
    std::vector<char> list = writable("10,48:11,32:12,16");
    EXPECT_EQ(48, getUserFlagsProp(10, list.data()));
    EXPECT_EQ("10|48|11,32:12,16", bytes(list));

    list = writable("10,48:11,32:12,16");
    EXPECT_EQ(32, getUserFlagsProp(11, list.data()));
    EXPECT_EQ("10|48|11|32|12,16", bytes(list));

    // A separator that was skipped, not cut, stays.
    list = writable("10,,32::11,48");
    EXPECT_EQ(0, getUserFlagsProp(99, list.data()));
    EXPECT_EQ("10|,32|:11|48", bytes(list));
}

TEST_F(UserInfoListTest, NullListIsEmpty) {
    EXPECT_EQ(0, getUserFlagsProp(0, nullptr));
    int ids[2] = {kUnwritten, kUnwritten};
    EXPECT_EQ(0, scanZelkUsers(ids, 2, nullptr));
    EXPECT_EQ(kUnwritten, ids[0]);
    std::vector<char> list = writable("10,32");
    EXPECT_EQ(0, scanZelkUsers(nullptr, 2, list.data()));
}

TEST_F(UserInfoListTest, ScanStoresTheUsersWithThePersonaBit) {
    struct Case {
        const char* list;
        uint64_t capacity;
        Ids ids;
    };
    const Case cases[] = {
            {"10,32:11,48", 8, {10, 11}},
            {"10,32:11,48", 2, {10, 11}},
            {"10,32:11,48", 1, {10}},
            {"10,32:11,48", 0, {}},
            {"10,48:10,0", 8, {10}},       // the second entry lacks the bit
            {"10,32:10,32", 8, {10, 10}},  // duplicates are stored as often as they qualify
            // Only the persona bit selects: not the excluded bits, not the ID ranges.
            {"10,36:11,65568:12,536870944", 8, {10, 11, 12}},
            {"5,32:97,32:-1,32", 8, {5, 97, -1}},
            {"10,16:11,0:12,-33", 8, {}},
            {"10,-1", 8, {10}},
            {"10,32::11,48", 8, {10, 0}},
            {"10, 32: 11, 48", 8, {10, 11}},
            {"10,,32:11,32", 8, {11}},  // the flags token ",32" reads 0
            {"10,32:11", 8, {10}},
            {"10", 8, {}},
            {"", 8, {}},
            {"::,,", 8, {}},
            {"none", 8, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ids, scanList(c.list, c.capacity)) << c.list << " capacity " << c.capacity;
    }
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(UserInfoListTest, ScanStopsCuttingAtTheCapacity) {
    std::vector<char> list = writable("10,32:11,48:12,32");
    int ids[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    EXPECT_EQ(0, scanZelkUsers(ids, 0, list.data()));
    EXPECT_EQ("10,32:11,48:12,32", bytes(list));  // a capacity of 0 leaves the list whole
    EXPECT_EQ(kUnwritten, ids[0]);

    EXPECT_EQ(1, scanZelkUsers(ids, 1, list.data()));
    EXPECT_EQ("10|32|11,48:12,32", bytes(list));
    EXPECT_EQ(10, ids[0]);
    EXPECT_EQ(kUnwritten, ids[1]);

    // A huge capacity is only a bound.
    list = writable("10,32:11,48:12,32");
    EXPECT_EQ(3, scanZelkUsers(ids, UINT64_MAX, list.data()));
    EXPECT_EQ((Ids{10, 11, 12}), Ids(ids, ids + 3));
    EXPECT_EQ(kUnwritten, ids[3]);
}

class UserFlagsTest : public SandboxTest {};

TEST_F(UserFlagsTest, SetPropertyAnswersAlone) {
    writeFile(recordFilePath(10), "<user id=\"10\" flags=\"48\">\n");
    setUserInfo("11,32:12,16");
    EXPECT_EQ(32, getUserFlags(11));
    EXPECT_EQ(16, getUserFlags(12));
    // Not in the list: 0, and the record file is not read.
    EXPECT_EQ(0, getUserFlags(10));
    EXPECT_EQ(0, getUserFlags(13));
    EXPECT_EQ(4, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(UserFlagsTest, UnsetPropertyFallsBackToTheRecordFile) {
    writeFile(recordFilePath(10), "<user id=\"10\" flags=\"48\">\n");
    EXPECT_EQ(48, getUserFlags(10));  // no value at all
    setUserInfo("none");
    EXPECT_EQ(48, getUserFlags(10));
    setUserInfo("");  // an empty value is no value
    EXPECT_EQ(48, getUserFlags(10));
    EXPECT_EQ(3, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());

    EXPECT_EQ(0, getUserFlags(11));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/11.xml")}, takeLog());
    EXPECT_EQ(0, getUserFlags(-2));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/-2.xml")}, takeLog());
}

TEST_F(UserFlagsTest, OnlyExactlyNoneIsUnset) {
    writeFile(recordFilePath(0), "<user id=\"0\" flags=\"19\">\n");
    struct Case {
        const char* value;
        int flagsOfUser0;
    };
    const Case cases[] = {
            {"none", 19},  // the record file
            // Any other value is a list, and its first ID token, without leading digits, is 0.
            {"none10,32", 32},
            {"none,32", 32},
            {"none ,64", 64},
            {"none:", 0},
            {"none ", 0},
            {" none", 0},
            {"non", 0},
            {"n", 0},
            {"None", 0},
            {"nonexistent", 0},
    };
    for (const Case& c : cases) {
        setUserInfo(c.value);
        EXPECT_EQ(c.flagsOfUser0, getUserFlags(0)) << c.value;
    }
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(UserFlagsTest, SeesEveryChangeOfTheProperty) {
    setUserInfo("10,32");
    EXPECT_EQ(32, getUserFlags(10));
    setUserInfo("10,48");
    EXPECT_EQ(48, getUserFlags(10));
    EXPECT_EQ(2, takePropertyReads());
}

TEST_F(UserFlagsTest, ConcurrentCallsKeepToTheirOwnLists) {
    setUserInfo("10,32:11,48:12,16");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            // Each thread its own list, cut by every call: a shared cutting position would mix
            // one thread's tokens into another's.
            const std::string list = std::to_string(100 + t) + ",32:" + std::to_string(200 + t) +
                                     "," + std::to_string(t) + ":" + std::to_string(300 + t) +
                                     ",32";
            for (int i = 0; i < 2000; ++i) {
                if (flagsInList(200 + t, list) != t) ++wrong;
                std::vector<char> copy = writable(list);
                int ids[4] = {};
                if (scanZelkUsers(ids, 4, copy.data()) != 2 || ids[0] != 100 + t ||
                    ids[1] != 300 + t) {
                    ++wrong;
                }
                if (getUserFlags(11) != 48) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
}

constexpr char kPersonaList[] = "/data/system/users/0/personalist.xml";

class LegacyPersonasTest : public SandboxTest {};

Log idLines(const Ids& ids) {
    Log lines;
    for (int id : ids) lines.push_back(systemError("user id=: " + std::to_string(id) + "\n"));
    return lines;
}

constexpr char kThreePersonas[] = R"xml(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<personas>
    <user id="10" />
    <user id="11" />
    <user id="12" />
</personas>
)xml";

TEST_F(LegacyPersonasTest, TakesTheIdsInFileOrderUpToTheCapacity) {
    writeFile(kPersonaList, kThreePersonas);
    EXPECT_EQ((Ids{10, 11, 12}), scanLegacy(8));
    EXPECT_EQ(idLines({10, 11, 12}), takeLog());
    EXPECT_EQ((Ids{10, 11}), scanLegacy(2));
    EXPECT_EQ(idLines({10, 11}), takeLog());
    EXPECT_EQ((Ids{10}), scanLegacy(1));
    EXPECT_EQ(idLines({10}), takeLog());
    EXPECT_EQ(Ids{}, scanLegacy(0));
    EXPECT_EQ(Log{}, takeLog());
    EXPECT_EQ(0, takePropertyReads());
}

TEST_F(LegacyPersonasTest, ReadsEachLineAsTheRecordFilesAreRead) {
    const std::string tooLong = std::string(5119, 'x') + "\n";
    struct Case {
        std::string content;
        Ids ids;
    };
    const Case cases[] = {
            {"", {}},
            {"<personas>\n</personas>\n", {}},
            {tooLong + "<user id=\"10\" />\n", {}},  // the first line does not fit
            {"<user id=\"10\" />\n" + tooLong + "<user id=\"11\" />\n", {10}},  // ends the scan
            {tooLong.substr(1) + "<user id=\"10\" />\n", {10}},  // the longest line fits
            // The ID's own line too long, and at the longest.
            {lineOf("<user id=\"10\" ", 6018) + "<user id=\"11\" />\n", {}},
            {lineOf("<user id=\"10\" ", 5120), {}},
            {lineOf("<user id=\"10\" ", 5119), {10}},
            {"<user id=\"10\" />\n<user id=\"11\" />", {10}},  // an unterminated last line
            {"<user id=\"10\" />", {}},
            {"<user id=\"10\" /><user id=\"11\" />\n", {10}},  // one ID a line, the first
            // No checks of ranges or duplicates; numbers as every user file writes them.
            {"<user id=\"-3\" />\n<user id=\"0\" />\n<user id=\"-3\" />\n", {-3, 0, -3}},
            {"<user id=\"abc\" />\n<user id=\" 7x\" />\n<user id=\"\" />\n", {0, 7, 0}},
            {"<user id=12 />\n", {12}},
            {"<persona user id=\"10\" />\r\n", {10}},
    };
    for (const Case& c : cases) {
        writeFile(kPersonaList, c.content);
        EXPECT_EQ(c.ids, scanLegacy(8)) << c.content.substr(0, 80);
        EXPECT_EQ(idLines(c.ids), takeLog()) << c.content.substr(0, 80);
    }
}

TEST_F(LegacyPersonasTest, MissingListGivesNothingSilently) {
    EXPECT_EQ(Ids{}, scanLegacy(8));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(LegacyPersonasTest, NullArrayStoresNothing) {
    writeFile(kPersonaList, kThreePersonas);
    EXPECT_EQ(0, scanLegacyPersonas(nullptr, 8));
    EXPECT_EQ(0, scanZelkPersonas(nullptr, 8));
    setUserInfo("10,32");
    EXPECT_EQ(0, scanZelkPersonas(nullptr, 8));
    EXPECT_EQ(Log{}, takeLog());
}

// The scan takes each value without a copy of its line: no memory it could run out of.
TEST_F(LegacyPersonasTest, NeedsNoMemoryForTheValues) {
    writeFile(kPersonaList, kThreePersonas);
    fakes::failStrdup(3);
    EXPECT_EQ((Ids{10, 11, 12}), scanLegacy(8));
    EXPECT_EQ(idLines({10, 11, 12}), takeLog());
}

class ZelkPersonasTest : public SandboxTest {};

TEST_F(ZelkPersonasTest, SetPropertyIsTheOnlySource) {
    writeFile(kPersonaList, kThreePersonas);
    setUserInfo("20,32:21,0:22,48");
    EXPECT_EQ((Ids{20, 22}), scanZelk(8));
    EXPECT_EQ((Ids{20}), scanZelk(1));
    EXPECT_EQ(Ids{}, scanZelk(0));
    // A list that selects nobody gives nobody: the persona list is not read (it would log).
    setUserInfo("20,0");
    EXPECT_EQ(Ids{}, scanZelk(8));
    setUserInfo("none20,32");
    EXPECT_EQ((Ids{0}), scanZelk(8));
    EXPECT_EQ(5, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(ZelkPersonasTest, UnsetPropertyReadsThePersonaList) {
    writeFile(kPersonaList, kThreePersonas);
    EXPECT_EQ((Ids{10, 11, 12}), scanZelk(8));
    EXPECT_EQ(idLines({10, 11, 12}), takeLog());
    setUserInfo("none");
    EXPECT_EQ((Ids{10, 11}), scanZelk(2));
    EXPECT_EQ(idLines({10, 11}), takeLog());
    EXPECT_EQ(2, takePropertyReads());
}

}  // namespace
}  // namespace vestro::testing
