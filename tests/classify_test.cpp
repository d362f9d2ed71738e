// SPDX-License-Identifier: Apache-2.0
// User kinds and container state: UIDs to user IDs, the predicates over ID ranges, flags and
// attributes, a persona's lock state and its right to the external SD card.

#include <stdint.h>
#include <string.h>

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
using Log = std::vector<fakes::LogLine>;

// These tests call the library's exported predicates against a fake property store, record files
// written by the test and a captured log. Most set the userinfo property or write a record file,
// call the predicate, then compare three things: the answer, how many properties were read, and
// which lines were logged. takePropertyReads() and takeLog() give what has gathered since they
// were last called, so each call must come right after the work it measures. The counts and the
// log show whether a lookup happened at all, which the answer alone cannot tell.
constexpr char kUserInfo[] = "persist.sys.zelk.userinfo";
constexpr char kDeviceOwner[] = "persist.sys.zelk.device_owner";
// As a UID this is 4294967295, the largest there is; divided by 100000 it belongs to user 42949.
constexpr uid_t kAllBits = 0xffffffffu;

// The value is a list of "id,flags" entries separated by colons. A call replaces the whole list,
// so users set by an earlier call are no longer in it.
void setUserInfo(const std::string& value) {
    fakes::setProperty(kUserInfo, value);
}

// The userinfo property giving one user one flags word.
void setFlags(int userId, int32_t flags) {
    // The flags go in as signed decimal: setFlags(10, 0x20) stores "10,32", and a word with the
    // top bit set is stored as a negative number.
    setUserInfo(std::to_string(userId) + "," + std::to_string(flags));
}

class UserIdTest : public PlatformTest {};

// Each user owns 100000 UIDs. A signed division would turn 4294967295 into -1 / 100000 = 0 instead
// of 42949, and 2147483648 into -21474.
TEST_F(UserIdTest, DividesTheUidUnsigned) {
    struct Case {
        uid_t uid;
        int userId;
    };
    // Each side of a step of the quotient, from the first to the last, and UIDs that read negative
    // as signed.
    const Case cases[] = {
            {0, 0},
            {99999, 0},
            {100000, 1},
            {199999, 1},
            {999999, 9},
            {1000000, 10},
            {2147483647u, 21474},
            {2147483648u, 21474},
            {4294899999u, 42948},
            {4294900000u, 42949},
            {kAllBits, 42949},
    };
    for (const Case& c : cases) EXPECT_EQ(c.userId, getUserId(c.uid)) << c.uid;
    EXPECT_EQ(0, takePropertyReads());
}

// Dual-app IDs run from 95 to 99 and sheltra IDs from 150 to 160, both ends included. The cases
// sit on each end and just outside it, and -95 catches a test that drops the sign. isSecurePersona
// answers 0 for each of these IDs, those in the two ranges included.
TEST_F(UserIdTest, FixedRangesReadNothing) {
    struct Case {
        int userId;
        int dualApp;
        int sheltra;
    };
    const Case cases[] = {
            {94, 0, 0},  {95, 1, 0},  {97, 1, 0},  {99, 1, 0},        {100, 0, 0},
            {149, 0, 0}, {150, 0, 1}, {155, 0, 1}, {160, 0, 1},       {161, 0, 0},
            {0, 0, 0},   {-1, 0, 0},  {-95, 0, 0}, {INT32_MIN, 0, 0}, {INT32_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dualApp, isDualAppUserId(c.userId)) << c.userId;
        EXPECT_EQ(c.sheltra, isSheltra(c.userId)) << c.userId;
        EXPECT_EQ(0, isSecurePersona(c.userId)) << c.userId;
    }
    EXPECT_EQ(0, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());
}

class UserKindTest : public SandboxTest {};

// A persona lookup is made only for user 10 and above, leaving out 95 to 99; the device owner
// property is read only for user 0. UID 999999 is the last of user 9, and 9500000 to 9999999
// belong to users 95 to 99. With no persona found, the SD card is allowed.
TEST_F(UserKindTest, RangeTestsAnswerBeforeAnyLookup) {
    // Were anything looked up, these flags would make a persona and a device owner, and a missing
    // record file would be logged.
    setUserInfo("0,32:5,32:9,32:95,32:97,32:99,32:-1,32");
    fakes::setProperty(kDeviceOwner, "true");
    for (uid_t uid : {0u, 1u, 500000u, 999999u, 9500000u, 9700000u, 9999999u}) {
        EXPECT_EQ(0, isPersona(uid)) << uid;
        EXPECT_EQ(1, canUseExtSdcard(uid)) << uid;
    }
    for (int userId : {9, 5, 0, -1, -10, INT32_MIN, 95, 96, 97, 98, 99}) {
        EXPECT_EQ(0, isManagedProfile(userId)) << userId;
        EXPECT_EQ(0, isZelkUser(userId)) << userId;
    }
    for (int userId : {1, 5, 10, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(0, isDeviceOwner(userId)) << userId;
    }
    EXPECT_EQ(0, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());
}

// The neighbours of the skipped ranges: 10 is the first user looked up, 94 and 100 enclose the
// dual-app IDs, and 42949 is the highest user a UID can reach. As UIDs, 9499999 is the last of
// user 94 and 10000000 the first of user 100.
TEST_F(UserKindTest, IdsOutsideTheRangesAreLookedUp) {
    setUserInfo("10,32:94,32:100,32:42949,32");
    for (int userId : {10, 94, 100, 42949}) {
        EXPECT_EQ(1, isManagedProfile(userId)) << userId;
        EXPECT_EQ(1, isZelkUser(userId)) << userId;
        // One read for each of the two predicates: the flags are fetched again on every call, not
        // kept from the one before.
        EXPECT_EQ(2, takePropertyReads()) << userId;
    }
    for (uid_t uid : {1000000u, 9499999u, 10000000u, kAllBits}) {
        EXPECT_EQ(1, isPersona(uid)) << uid;
        EXPECT_EQ(1, takePropertyReads()) << uid;
    }
    // Users not in the set list: looked up, and not personas.
    EXPECT_EQ(0, isManagedProfile(11));
    // User 11 has no record file either, and the empty log below shows that none was tried: once
    // the property is set, a user it leaves out has no flags, and the file is not a fallback.
    EXPECT_EQ(0, isPersona(1100000));
    EXPECT_EQ(2, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());
}

// A persona has bit 0x20 set and none of 0x4, 0x10000 and 0x20000000, so the rule amounts to
// (flags & 0x20010024) == 0x20. For 0x60 the mask leaves 0x20, a persona; for 0x24 it leaves 0x24,
// not one. Other bits have no say: ~0x20010004 sets all of them and still passes, while -1 also
// sets the three excluded bits and fails.
TEST_F(UserKindTest, PersonaTestOnTheFlagsWord) {
    struct Case {
        int32_t flags;
        int persona;
    };
    const Case cases[] = {
            {0x20, 1},    {0x60, 1},       {0x420020, 1},         {~0x20010004, 1}, {0x24, 0},
            {0x10020, 0}, {0x20000020, 0}, {0x20010024, 0},       {0, 0},           {0x4, 0},
            {0x1f, 0},    {-1, 0},         {INT32_MIN | 0x20, 1},
    };
    for (const Case& c : cases) {
        setFlags(10, c.flags);
        EXPECT_EQ(c.persona, isManagedProfile(10)) << std::hex << c.flags;
        EXPECT_EQ(c.persona, isZelkUser(10)) << std::hex << c.flags;
        // The first and the last UID of user 10 must agree with the two predicates that take the
        // user ID.
        EXPECT_EQ(c.persona, isPersona(1000000)) << std::hex << c.flags;
        EXPECT_EQ(c.persona, isPersona(1099999)) << std::hex << c.flags;
    }
    EXPECT_EQ(Log{}, takeLog());
}

// With no userinfo property the flags come from the user's own record file: 32 is 0x20, a persona,
// and 36 is 0x24, which has the excluded bit 0x4. A file that opens is read silently; a missing
// one counts as flags 0 and leaves one line in the log.
TEST_F(UserKindTest, FlagsComeFromTheRecordFileWhenThePropertyIsUnset) {
    writeFile(recordFilePath(10), "<user id=\"10\" flags=\"32\">\n");
    writeFile(recordFilePath(11), "<user id=\"11\" flags=\"36\">\n");
    EXPECT_EQ(1, isManagedProfile(10));
    EXPECT_EQ(1, isPersona(1000000));
    EXPECT_EQ(0, isManagedProfile(11));
    EXPECT_EQ(Log{}, takeLog());
    EXPECT_EQ(0, isZelkUser(12));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/12.xml")}, takeLog());
}

// The sheltra range, unlike the dual-app one, does not keep an ID from the flags lookup, so both
// answers can be 1 for the same user.
TEST_F(UserKindTest, SheltraIdsCanBePersonas) {
    setFlags(150, 0x20);
    EXPECT_EQ(1, isSheltra(150));
    EXPECT_EQ(1, isManagedProfile(150));
    EXPECT_EQ(0, isDualAppUserId(150));
}

// isMorwickUser is 1 when either bit of 0x6000 is set, and isCLContainer when 0x400000 is. The
// bits on each side of them (0x1000, 0x8000, 0x200000, 0x800000) must not count.
TEST_F(UserKindTest, SingleBitTestsLookUpEveryId) {
    struct Case {
        int32_t flags;
        int morwick;
        int clContainer;
    };
    const Case cases[] = {
            {0x2000, 1, 0},   {0x4000, 1, 0},   {0x6000, 1, 0},   {0x1000, 0, 0}, {0x8000, 0, 0},
            {0x400000, 0, 1}, {0x200000, 0, 0}, {0x800000, 0, 0}, {-1, 1, 1},     {0, 0, 0},
    };
    for (const Case& c : cases) {
        // No range check: the owner, a dual-app ID and a negative ID are asked like any other.
        for (int userId : {0, 5, 97, -1, 10}) {
            setFlags(userId, c.flags);
            EXPECT_EQ(c.morwick, isMorwickUser(userId)) << std::hex << c.flags << " " << userId;
            EXPECT_EQ(c.clContainer, isCLContainer(userId)) << std::hex << c.flags << " " << userId;
            // Two predicates, two reads, even for 0, 5, 97 and -1, which the persona tests turn
            // away without reading anything.
            EXPECT_EQ(2, takePropertyReads());
        }
    }
    EXPECT_EQ(Log{}, takeLog());
}

// Only bit 0x10000000 of the attributes counts. 268435455 is 0x0fffffff, every bit below it, and
// gives 0; -1 has all bits set and gives 1; an empty attribute reads as 0.
TEST_F(UserKindTest, PremiumContainerFromTheAttributesWord) {
    struct Case {
        const char* attributes;
        int premium;
    };
    const Case cases[] = {
            {"268435456", 1},  // 0x10000000
            {"536870912", 0},  // 0x20000000
            {"-1", 1},        {"268435455", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        writeFile(recordFilePath(5),
                  std::string("<user id=\"5\" attributes=\"") + c.attributes + "\">\n");
        EXPECT_EQ(c.premium, isPremiumContainer(5)) << c.attributes;
    }
    // The flags property has no say in it.
    setUserInfo("5,268435456");
    writeFile(recordFilePath(5), "<user id=\"5\" flags=\"268435456\">\n");
    EXPECT_EQ(0, isPremiumContainer(5));
    EXPECT_EQ(0, takePropertyReads());
    EXPECT_EQ(Log{}, takeLog());

    // A negative ID is not turned away: it goes into the file name like any other, and the missing
    // file gives 0 and a log line.
    EXPECT_EQ(0, isPremiumContainer(-1));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/-1.xml")}, takeLog());
}

// The value is read as a boolean, so "1" serves as well as "true", and an empty value answers as
// an unset one does. Each call reads the property afresh.
TEST_F(UserKindTest, DeviceOwnerIsUserZeroWithThePropertyTrue) {
    EXPECT_EQ(0, isDeviceOwner(0));  // unset
    EXPECT_EQ(1, takePropertyReads());
    struct Case {
        const char* value;
        int owner;
    };
    const Case cases[] = {{"true", 1}, {"1", 1}, {"false", 0}, {"0", 0}, {"", 0}};
    for (const Case& c : cases) {
        fakes::setProperty(kDeviceOwner, c.value);
        EXPECT_EQ(c.owner, isDeviceOwner(0)) << c.value;
        EXPECT_EQ(1, takePropertyReads());
    }
    EXPECT_EQ(Log{}, takeLog());
}

// Eight threads ask about eight users at once. State shared between calls, such as a static line
// buffer, would let one user's answer appear as another's.
TEST_F(UserKindTest, ConcurrentCallsKeepToTheirOwnUsers) {
    // Users 10 to 17, each with its own answers.
    struct Expected {
        int persona;
        int sdcard;
        bool locked;
    };
    // The remainders give neighbouring users different mixes of answers. User 10 is a persona
    // without the SD card and not locked (10 % 3 = 1, 10 % 2 = 0, 10 % 4 = 2); user 13 is a
    // persona with the card and locked; user 12 is no persona, so it may use the card whatever its
    // attributes say.
    auto expected = [](int id) {
        const bool persona = id % 3 != 0;
        return Expected{persona, persona ? id % 2 : 1, id % 4 < 2};
    };
    std::string userInfo;
    for (int id = 10; id < 18; ++id) {
        const Expected e = expected(id);
        // 36 is 0x24, whose bit 0x4 rules a persona out. The finished list ends in a colon, which
        // the lookup has to accept.
        userInfo += std::to_string(id) + (e.persona ? ",32:" : ",36:");
        writeFile(recordFilePath(id),
                  std::string("<user attributes=\"") + (e.sdcard ? "128" : "0") + "\">\n");
        writeFile(personaRecordFilePath(id), std::string("<persona personastate=\"") +
                                                     (e.locked ? "SUPER_LOCKED" : "ACTIVE") +
                                                     "\">\n");
    }
    // The property and all files are in place before the first thread starts and stay unchanged
    // until the last has ended, so a wrong answer can only come from the calls themselves.
    setUserInfo(userInfo);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int id = 10; id < 18; ++id) {
        // The ID and the expected answers are copied into each thread, as the loop's own variables
        // are gone before the thread is done. Only the atomic counter is shared, and the joins
        // below keep it alive long enough.
        threads.emplace_back([id, &wrong, e = expected(id)] {
            const uid_t uid = static_cast<uid_t>(id) * 100000 + 1234;
            for (int i = 0; i < 300; ++i) {
                if (isManagedProfile(id) != e.persona || isPersona(uid) != e.persona) ++wrong;
                if (canUseExtSdcard(uid) != e.sdcard) ++wrong;
                // The function returns a comparison result, so 0 means locked and anything else
                // means not locked.
                if ((isPersonaSuperLocked(id) == 0) != e.locked) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
}

// The lock state lives in a file of its own: for user 10 it is /data/system/users/10/10.xml, not
// the record file /data/system/users/10.xml that holds flags and attributes.
class SuperLockedTest : public SandboxTest {
protected:
    void writeState(int userId, const std::string& content) {
        writeFile(personaRecordFilePath(userId), content);
    }
};

// The sign of the platform's own comparison, on texts the compiler cannot see. Only the sign is
// the same from call to call: ARM's strcmp gives another magnitude for the same texts at other
// alignments (32, 127 or 128 for "SUPER_LOCKED " against "SUPER_LOCKED").
int sign(int value) {
    return (value > 0) - (value < 0);
}

int platformStrcmpSign(const std::string& a, const std::string& b) {
    return sign(strcmp(a.c_str(), b.c_str()));
}

// The result is the strcmp of the state against "SUPER_LOCKED", not a yes or no: "ACTIVE" gives a
// negative number, "super_locked" and "SUPER_LOCKED " a positive one. Only the exact text gives 0.
TEST_F(SuperLockedTest, AnswersTheComparisonOfTheStateUnchanged) {
    struct Case {
        std::string state;
        bool locked;
    };
    const Case cases[] = {
            {"SUPER_LOCKED", true},    {"super_locked", false}, {"SUPER_LOCKED ", false},
            {"SUPER_LOCKED_1", false}, {"ACTIVE", false},       {"", false},
            {"SUPER_LOCKE", false},
    };
    for (const Case& c : cases) {
        writeState(10,
                   "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n"
                   "<persona id=\"10\" personastate=\"" +
                           c.state + "\" />\n");
        const int expected = platformStrcmpSign(c.state, "SUPER_LOCKED");
        // This checks the table against the platform's strcmp; the next line then checks the
        // library against the same sign.
        EXPECT_EQ(c.locked, expected == 0) << c.state;
        EXPECT_EQ(expected, sign(isPersonaSuperLocked(10))) << c.state;
        EXPECT_EQ(Log{systemError("Persona Super Locked: " + c.state + "\n")}, takeLog());
    }
    // An empty state sorts first.
    writeState(10, "<persona personastate=\"\" />\n");
    EXPECT_LT(isPersonaSuperLocked(10), 0);
    EXPECT_EQ(0, takePropertyReads());
}

TEST_F(SuperLockedTest, FileWithoutAReadableStateGivesMinusOneSilently) {
    const std::string tooLong = std::string(5119, 'x') + "\n";
    const std::string files[] = {
            "", "<persona id=\"10\" />\n",
            "<persona personastate=\"SUPER_LOCKED\" />",  // unterminated
            "<persona id=\"10\" />\n<persona personastate=\"SUPER_LOCKED\" />",
            tooLong + "<persona personastate=\"SUPER_LOCKED\" />\n",
            // The state's own line too long.
            lineOf("<persona personastate=\"SUPER_LOCKED\" ", 6018),
            lineOf("<persona personastate=\"SUPER_LOCKED\" ", 5120),
            "<persona personaState=\"SUPER_LOCKED\" />\n",  // the key is exact
    };
    for (const std::string& content : files) {
        writeState(10, content);
        EXPECT_EQ(-1, isPersonaSuperLocked(10)) << content.substr(0, 80);
    }
    EXPECT_EQ(Log{}, takeLog());
}

// The search stops at the first line holding the key, and within that line at its first
// occurrence. An empty state counts as found, so the "SUPER_LOCKED" on the second line is not
// reached.
TEST_F(SuperLockedTest, FirstLineWithTheKeyDecides) {
    writeState(10, "<persona personastate=\"\" />\n<persona personastate=\"SUPER_LOCKED\" />\n");
    EXPECT_NE(0, isPersonaSuperLocked(10));
    EXPECT_EQ(Log{systemError("Persona Super Locked: \n")}, takeLog());
    writeState(10,
               "<p personastate=\"SUPER_LOCKED\" personastate=\"ACTIVE\" />\n"
               "<p personastate=\"ACTIVE\" />\n");
    EXPECT_EQ(0, isPersonaSuperLocked(10));
    EXPECT_EQ(Log{systemError("Persona Super Locked: SUPER_LOCKED\n")}, takeLog());
    // The state's own line at the longest is read.
    writeState(10, lineOf("<persona personastate=\"SUPER_LOCKED\" ", 5119));
    EXPECT_EQ(0, isPersonaSuperLocked(10));
    EXPECT_EQ(Log{systemError("Persona Super Locked: SUPER_LOCKED\n")}, takeLog());
    // The line just long enough to be read does not hide the key after it.
    writeState(10, std::string(5118, 'x') + "\n<persona personastate=\"SUPER_LOCKED\" />\n");
    EXPECT_EQ(0, isPersonaSuperLocked(10));
    EXPECT_EQ(Log{systemError("Persona Super Locked: SUPER_LOCKED\n")}, takeLog());
}

// A persona whose file cannot be opened answers 0, the same as a locked one; only the log line
// tells the two apart.
TEST_F(SuperLockedTest, MissingFileReadsAsLockedWithOneLine) {
    EXPECT_EQ(0, isPersonaSuperLocked(10));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/10/10.xml")}, takeLog());
    EXPECT_EQ(0, isPersonaSuperLocked(-1));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/-1/-1.xml")}, takeLog());
}

// No range is checked: the owner, a dual-app ID and negative IDs each lead to their own file, down
// to INT32_MIN.
TEST_F(SuperLockedTest, TakesAnyIdIntoThePath) {
    for (int userId : {-1, 0, 5, 97, INT32_MIN}) {
        writeState(userId, "<persona personastate=\"SUPER_LOCKED\" />\n");
        EXPECT_EQ(0, isPersonaSuperLocked(userId)) << userId;
        EXPECT_EQ(Log{systemError("Persona Super Locked: SUPER_LOCKED\n")}, takeLog());
    }
}

// The state is taken without a copy of its line, so that no shortage of memory can make a locked
// persona read as one without a state.
TEST_F(SuperLockedTest, NeedsNoMemoryForTheState) {
    writeState(10, "<persona personastate=\"SUPER_LOCKED\" />\n");
    fakes::failStrdup(1);
    EXPECT_EQ(0, isPersonaSuperLocked(10));
    EXPECT_EQ(Log{systemError("Persona Super Locked: SUPER_LOCKED\n")}, takeLog());

    // This order of lines catches a reader that skips a line it could not copy: it would go on to
    // "SUPER_LOCKED" and answer 0, where "ACTIVE" must give a negative result.
    writeState(10,
               "<persona personastate=\"ACTIVE\" />\n<persona personastate=\"SUPER_LOCKED\" />\n");
    fakes::failStrdup(1);
    EXPECT_GT(0, isPersonaSuperLocked(10));
    EXPECT_EQ(Log{systemError("Persona Super Locked: ACTIVE\n")}, takeLog());
}

// Three ways out are covered: the state found before the end of the file, the end reached without
// one, and a file that does not open. None may leave a descriptor behind.
TEST_F(SuperLockedTest, ClosesWhatItOpens) {
    const int before = openDescriptorCount();
    writeState(10, "<persona personastate=\"SUPER_LOCKED\" />\n");
    writeState(11, "<persona id=\"11\" />\n");
    EXPECT_EQ(0, isPersonaSuperLocked(10));
    EXPECT_EQ(-1, isPersonaSuperLocked(11));
    EXPECT_EQ(0, isPersonaSuperLocked(12));
    EXPECT_EQ(before, openDescriptorCount());
}

class ExtSdcardTest : public SandboxTest {
protected:
    // A persona, user 10, whose record file holds content.
    void persona(const std::string& content) {
        setFlags(10, 0x20);
        writeFile(recordFilePath(10), content);
    }
};

// Bit 0x80 of the attributes allows the card. 384 is 0x180 and has it, 256 is 0x100 and does not;
// -128 has it and -129 does not. Text is read leniently: " 128x" gives 128, and "abc" gives 0. The
// flags="0" in the file has no effect, since the property is set.
TEST_F(ExtSdcardTest, PersonaAnswersFromItsAttributes) {
    struct Case {
        const char* attributes;
        int allowed;
    };
    const Case cases[] = {
            {"128", 1}, {"127", 0}, {"384", 1}, {"-128", 1}, {"-129", 0},  {"-1", 1},
            {"256", 0}, {"0", 0},   {"abc", 0}, {"", 0},     {" 128x", 1},
    };
    for (const Case& c : cases) {
        persona(std::string("<user id=\"10\" flags=\"0\" attributes=\"") + c.attributes + "\">\n");
        EXPECT_EQ(c.allowed, canUseExtSdcard(1000000)) << c.attributes;
        EXPECT_EQ(c.allowed, canUseExtSdcard(1099999)) << c.attributes;
    }
    EXPECT_EQ(Log{}, takeLog());
}

// A record file that is there but gives no attributes counts as attributes 0, so the card is
// refused. The limits on lines are those of the lock state: a line without its newline is not
// read, and a line that is too long ends the search.
TEST_F(ExtSdcardTest, PersonaWithoutAReadableAttributesWordMayNot) {
    const std::string tooLong = std::string(5119, 'x') + "\n";
    const std::string files[] = {
            "",
            "<user id=\"10\" flags=\"32\">\n",
            "<user id=\"10\" attributes=\"128\">",  // unterminated
            tooLong + "<user id=\"10\" attributes=\"128\">\n",
    };
    for (const std::string& content : files) {
        persona(content);
        EXPECT_EQ(0, canUseExtSdcard(1000000)) << content.substr(0, 80);
    }
    EXPECT_EQ(Log{}, takeLog());
}

// A missing file has the opposite result of an unreadable one: the persona may use the card. The
// "ZELK_SDCARD: " prefix marks this open in the log, apart from the one that looks for flags.
TEST_F(ExtSdcardTest, PersonaWithoutARecordFileMay) {
    setFlags(10, 0x20);
    EXPECT_EQ(1, canUseExtSdcard(1000000));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/10.xml", "ZELK_SDCARD: ")}, takeLog());
    // The largest UID is user 42949's.
    setFlags(42949, 0x20);
    EXPECT_EQ(1, canUseExtSdcard(kAllBits));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/42949.xml", "ZELK_SDCARD: ")}, takeLog());
    writeFile(recordFilePath(42949), "<user attributes=\"0\">\n");
    EXPECT_EQ(0, canUseExtSdcard(kAllBits));
}

// None of these words makes a persona, so the answer is 1 after a single property read. 0x80 is
// among them because that bit allows the card only in the attributes, not in the flags.
TEST_F(ExtSdcardTest, OthersMayWithoutTheRecordFileBeingRead) {
    // Were the record file opened, its absence would be logged.
    for (int32_t flags : {0x24, 0x10020, 0x20000020, 0, 0x80, -1}) {
        setFlags(10, flags);
        EXPECT_EQ(1, canUseExtSdcard(1000000)) << std::hex << flags;
        EXPECT_EQ(1, takePropertyReads());
    }
    EXPECT_EQ(Log{}, takeLog());
}

// With the property unset, one record file supplies both words: flags 32 makes user 10 a persona,
// and then the attributes decide.
TEST_F(ExtSdcardTest, FlagsFromTheRecordFileWhenThePropertyIsUnset) {
    writeFile(recordFilePath(10), "<user id=\"10\" flags=\"32\" attributes=\"128\">\n");
    EXPECT_EQ(1, canUseExtSdcard(1000000));
    writeFile(recordFilePath(10), "<user id=\"10\" flags=\"32\" attributes=\"0\">\n");
    EXPECT_EQ(0, canUseExtSdcard(1000000));
    EXPECT_EQ(Log{}, takeLog());
    // No record file: flags 0 with the lookup's line, and the file is not tried a second time.
    EXPECT_EQ(1, canUseExtSdcard(1100000));
    EXPECT_EQ(Log{cannotOpen("/data/system/users/11.xml")}, takeLog());
}

// The two files cover both wrong outcomes of a failed copy. Skipping the first line would reach
// 128 and allow the card; treating the attributes as missing would refuse it in the second file.
TEST_F(ExtSdcardTest, NeedsNoMemoryForTheAttributes) {
    persona("<user id=\"10\" attributes=\"0\">\n<user attributes=\"128\">\n");
    fakes::failStrdup(1);
    EXPECT_EQ(0, canUseExtSdcard(1000000));
    persona("<user id=\"10\" attributes=\"128\">\n");
    fakes::failStrdup(1);
    EXPECT_EQ(1, canUseExtSdcard(1000000));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(ExtSdcardTest, ClosesWhatItOpens) {
    const int before = openDescriptorCount();
    persona("<user attributes=\"128\">\n");
    EXPECT_EQ(1, canUseExtSdcard(1000000));
    // The persona flag set by persona() above is still in the property, so this file is read to
    // its end without attributes being found, the other way out of the reader.
    writeFile(recordFilePath(10), "<user id=\"10\">\n");
    EXPECT_EQ(0, canUseExtSdcard(1000000));
    EXPECT_EQ(before, openDescriptorCount());
}

}  // namespace
}  // namespace vestro::testing
