// SPDX-License-Identifier: Apache-2.0
// Security contexts and relabelling: splitting and logging contexts, and label restoration with the
// shared-storage trees left alone.

#include <errno.h>
#include <limits.h>
#include <string.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "fixture.h"

namespace vestro::testing {
namespace {

using fakes::mainError;
using fakes::RestoreconCall;
using fakes::systemError;
using fakes::takeLog;
using fakes::takeRestoreconCalls;
using Log = std::vector<fakes::LogLine>;
using Calls = std::vector<RestoreconCall>;

// The tests compare each recorded relabelling call with this value as well as with the path, so a
// changed flag set fails them until this constant follows.
constexpr unsigned int kRestoreconFlags = 272;

// A copy of a record's text as strings, so that two splits compare by content and not by array
// address. The members are filled by position, in fieldsOf and in the case tables, so their order
// must stay that of the parts in a context.
struct Fields {
    std::string u, object, context, s, category;
    bool operator==(const Fields&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, which is why it
// stands in the namespace of Fields; without it the failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "{" << f.u << " | " << f.object << " | " << f.context << " | " << f.s << " | "
               << f.category << "}";
}

// Each array is read up to its first NUL, so the record must already be split or cleared: on a
// fresh dirtyRecord() the read would run past the field. What follows that NUL is not seen here,
// which expectClearedBeyondText makes up for.
Fields fieldsOf(const mac_info& mac) {
    return {mac.u, mac.object, mac.context, mac.s, mac.category};
}

// A record whose every byte is set, so that a field not written by the split shows.
mac_info dirtyRecord() {
    mac_info mac;
    memset(&mac, '#', sizeof(mac));
    return mac;
}

// Every field holds its text and then only NULs to its end.
void expectClearedBeyondText(const mac_info& mac) {
    for (const char* field : {mac.u, mac.object, mac.context, mac.s, mac.category}) {
        // In this loop field is a plain pointer, so the array size has to come from a member;
        // using that of one member for all five holds only while the arrays are equally long.
        for (size_t i = strlen(field); i < sizeof(mac.u); ++i) {
            // A failed ASSERT returns from this helper alone; the calling test goes on with its
            // next check.
            ASSERT_EQ('\0', field[i]) << "field \"" << field << "\" byte " << i;
        }
    }
}

// The context as the caller's writable string, with its terminating NUL.
std::vector<char> writable(const std::string& text) {
    // parse_mac writes NULs into the string it splits, so every call needs a fresh buffer. For
    // "u:r:t" this gives 6 bytes.
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

// Takes the length from the vector, since a split leaves NULs inside the text: "u:r:t" comes back
// as the 6 bytes "u\0r\0t\0", where a C string would stop after "u".
std::string bytesOf(const std::vector<char>& buffer) {
    return std::string(buffer.data(), buffer.size());
}

using std::string_literals::operator""s;

class ParseMacTest : public PlatformTest {};

struct SplitCase {
    std::string context;
    Fields fields;
    bool complete;      // five parts found: the result is the category field
    std::string after;  // the caller's string afterwards, terminating NUL included
};

TEST_F(ParseMacTest, SplitsInPlaceIntoTheFiveFields) {
    // In ":::u::r:::t::s0::c1" the three leading colons are skipped, the one after "u" becomes
    // NUL, and the next is skipped again and stays, giving ":::u\0:r\0" and so on. The s suffix
    // keeps the inner NULs, and the written "\0" at the end stands for the terminator. A part that
    // starts with an octal digit must not directly follow "\0" in a literal, or both would be read
    // as one escape.
    const SplitCase cases[] = {
            {"u:object_r:app_data_file:s0:c512,c768",
             {"u", "object_r", "app_data_file", "s0", "c512,c768"},
             true,
             "u\0object_r\0app_data_file\0s0\0c512,c768\0"s},
            // Runs of ':' before and between parts are skipped; only the ':' ending a part is cut.
            {":u:r:t:s0:c1", {"u", "r", "t", "s0", "c1"}, true, ":u\0r\0t\0s0\0c1\0"s},
            {":::u::r:::t::s0::c1",
             {"u", "r", "t", "s0", "c1"},
             true,
             ":::u\0:r\0::t\0:s0\0:c1\0"s},
            {"u::r:t:s0:c1", {"u", "r", "t", "s0", "c1"}, true, "u\0:r\0t\0s0\0c1\0"s},
            // Past the fifth part nothing is read or changed, but the ':' that ends it.
            {"u:r:t:s0:c1:sixth", {"u", "r", "t", "s0", "c1"}, true, "u\0r\0t\0s0\0c1\0sixth\0"s},
            {"u:r:t:s0:c1::sixth:seventh:",
             {"u", "r", "t", "s0", "c1"},
             true,
             "u\0r\0t\0s0\0c1\0:sixth:seventh:\0"s},
            {"u:r:t:s0:c1:", {"u", "r", "t", "s0", "c1"}, true, "u\0r\0t\0s0\0c1\0\0"s},
            // Fewer than five parts: what was found is kept, the rest stays empty.
            {"u:r:t", {"u", "r", "t", "", ""}, false, "u\0r\0t\0"s},
            {"u:r:t::", {"u", "r", "t", "", ""}, false, "u\0r\0t\0:\0"s},
            {"u:r:t:s0", {"u", "r", "t", "s0", ""}, false, "u\0r\0t\0s0\0"s},
            {"whole", {"whole", "", "", "", ""}, false, "whole\0"s},
            {"", {}, false, "\0"s},
            {":", {}, false, ":\0"s},
            {":::::", {}, false, ":::::\0"s},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.context);
        std::vector<char> buffer = writable(c.context);
        mac_info mac = dirtyRecord();
        char* result = parse_mac(buffer.data(), &mac);
        // Both sides are char pointers, so this compares addresses: a complete split returns the
        // category array inside the caller's own record, valid only as long as that record.
        EXPECT_EQ(c.complete ? mac.category : nullptr, result);
        EXPECT_EQ(c.fields, fieldsOf(mac));
        expectClearedBeyondText(mac);
        EXPECT_EQ(c.after, bytesOf(buffer));
        // The line shows the string as it was given.
        EXPECT_EQ(Log{mainError("parse_mac :: " + c.context)}, takeLog());
    }
}

// The caller's string after a split that cut at every ':' of it.
std::string cutAtEveryColon(std::string text) {
    // Predicts the result only for contexts with single colons between parts and at most five
    // parts; a skipped or unread colon would stay in the real string.
    for (char& c : text) {
        if (c == ':') c = '\0';
    }
    // Appends a char, not the literal "\0", which would add nothing; the extra byte matches the
    // terminator that bytesOf includes.
    return text + '\0';
}

TEST_F(ParseMacTest, CutsLongPartsTo127Characters) {
    // 126 and 127 characters fit whole, 128 is the first length to lose one, and 200 lies well
    // past the limit.
    for (size_t length : {126, 127, 128, 200}) {
        SCOPED_TRACE(length);
        const std::string part(length, 'p');
        const std::string kept = part.substr(0, 127);
        const std::pair<std::string, Fields> cases[] = {
                {part + ":r:t:s0:c1", {kept, "r", "t", "s0", "c1"}},
                {"u:r:" + part + ":s0:c1", {"u", "r", kept, "s0", "c1"}},
                {"u:r:t:s0:" + part, {"u", "r", "t", "s0", kept}},
                {part + ":" + part + ":" + part + ":" + part + ":" + part,
                 {kept, kept, kept, kept, kept}},
        };
        for (const auto& [context, fields] : cases) {
            std::vector<char> buffer = writable(context);
            mac_info mac = dirtyRecord();
            // A shortened field still counts as found, so the result is not null. The split goes
            // on from the ':' that ends the long part, not from its 128th character, or the
            // leftover would turn up as the next field.
            EXPECT_EQ(mac.category, parse_mac(buffer.data(), &mac));
            EXPECT_EQ(fields, fieldsOf(mac));
            expectClearedBeyondText(mac);
            // The caller's string keeps every part whole.
            EXPECT_EQ(cutAtEveryColon(context), bytesOf(buffer));
        }
    }
}

TEST_F(ParseMacTest, NullContextClearsTheRecord) {
    mac_info mac = dirtyRecord();
    // The call fails and yet writes the record: all the '#' bytes must be gone afterwards.
    EXPECT_EQ(nullptr, parse_mac(nullptr, &mac));
    EXPECT_EQ(Fields{}, fieldsOf(mac));
    expectClearedBeyondText(mac);
    // There is no string to show.
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(ParseMacTest, NullRecordLeavesTheStringWhole) {
    std::vector<char> buffer = writable("u:r:t:s0:c1");
    // The null check has to come before the first cut and before the log line, as both would show
    // below.
    EXPECT_EQ(nullptr, parse_mac(buffer.data(), nullptr));
    EXPECT_EQ("u:r:t:s0:c1\0"s, bytesOf(buffer));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(ParseMacTest, EachCallCutsOnlyItsOwnString) {
    // Splits on several threads at once; a position kept anywhere but in the call mixes them up.
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    // Sized before the threads start, with one element for each, so the threads share no counter
    // and need no atomic; the main thread reads it only after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string id = std::to_string(t);
            const Fields expected{"u" + id, "r" + id, "t" + id, "s" + id, "c" + id};
            // For thread 3 this is "u3:r3::t3:s3:c3:x3": a doubled ':' to skip and a sixth part to
            // leave unread.
            const std::string context =
                    "u" + id + ":r" + id + "::t" + id + ":s" + id + ":c" + id + ":x" + id;
            for (int i = 0; i < kRounds; ++i) {
                std::vector<char> buffer = writable(context);
                mac_info mac;
                // The split runs first, and if it fails the || stops there, so fieldsOf never
                // reads this uninitialised record after a failed split.
                if (parse_mac(buffer.data(), &mac) != mac.category || fieldsOf(mac) != expected) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), failures);
}

class DumpMacTest : public PlatformTest {};

TEST_F(DumpMacTest, WritesTheWholeRecordOnOneLine) {
    std::vector<char> buffer = writable("u:object_r:app_data_file:s0:c512,c768");
    mac_info mac;
    ASSERT_NE(nullptr, parse_mac(buffer.data(), &mac));
    // Discards the line that parse_mac logged, so that the comparison below sees dump_mac's line
    // alone.
    takeLog();

    dump_mac("installd", &mac);
    EXPECT_EQ(Log{mainError("installd :: mac {u:u object:object_r context:app_data_file s:s0 "
                            "category:c512,c768")},
              takeLog());
}

TEST_F(DumpMacTest, ClearedRecordPrintsTheLabelsAlone) {
    mac_info mac = dirtyRecord();
    std::vector<char> buffer = writable(":");
    // A lone ':' holds no part, so the result is null and is ignored; what matters is that the
    // record is now cleared.
    parse_mac(buffer.data(), &mac);
    takeLog();

    dump_mac("after", &mac);
    EXPECT_EQ(Log{mainError("after :: mac {u: object: context: s: category:")}, takeLog());
}

TEST_F(DumpMacTest, MissingTextOrRecordPrintsAsEmpty) {
    // Zeroing leaves the three fields not set below as empty, terminated strings.
    mac_info mac = {};
    strcpy(mac.u, "u");
    strcpy(mac.category, "c1");
    dump_mac(nullptr, &mac);
    dump_mac("none", nullptr);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Log{mainError(" :: mac {u:u object: context: s: category:c1"),
                   mainError("none :: mac {u: object: context: s: category:")}),
              takeLog());
}

TEST_F(DumpMacTest, ReturnsWhatTheLogWriteReturned) {
    const mac_info mac = {};
    // Positive, zero and negative results must all come back unchanged, not reduced to 0 or -1.
    for (int result : {1, 0, 73, -1, -EPERM, INT_MIN}) {
        fakes::setLogResult(result);
        EXPECT_EQ(result, dump_mac("x", &mac));
    }
}

std::string skipLine(const std::string& path) {
    return "restoreCon :: selinux_android_restorecon is skipped for sdcard path: " + path + "\n";
}

// The number is printed in decimal with its sign, so -1 gives "(rc = -1)".
std::string failureLine(const std::string& path, int rc) {
    return "restoreCon :: failed in selinux_android_restorecon for path: " + path +
           " (rc = " + std::to_string(rc) + ")\n";
}

class RestoreConTest : public PlatformTest {};

TEST_F(RestoreConTest, SharedStorageTreesAreLeftAlone) {
    for (const std::string tree : {"/mnt/runtime", "/storage/emulated", "/data/zelk/sdcard"}) {
        // A path belongs to a tree when it is the tree's name alone or that name followed by '/';
        // pattern characters further on have no meaning.
        for (const std::string& path : {tree, tree + "/", tree + "//", tree + "/0",
                                        tree + "/0/Android/data", tree + "/a*b?[c]"}) {
            SCOPED_TRACE(path);
            // Makes any relabelling call fail, so the 0 expected next can only come from skipping
            // the path.
            fakes::setRestoreconResult(-1);
            EXPECT_EQ(0, restoreCon(path.c_str()));
            EXPECT_EQ(Log{systemError(skipLine(path))}, takeLog());
            EXPECT_EQ(Calls{}, takeRestoreconCalls());
        }
    }
}

TEST_F(RestoreConTest, EveryOtherPathIsRelabelled) {
    // A match needs the exact tree name from the first byte, then the end or '/'. In
    // "/data/zelk/sdcard1" the name is followed by '1', so it is relabelled. Case counts, and a
    // doubled leading slash is not folded. The empty string is passed on too, unlike a null path.
    for (const char* path : {
                 "/mnt/runtimes",
                 "/mnt/runtime0",
                 "/storage/emulatedX",
                 "/data/zelk/sdcard1",
                 "/data/zelk/sdcard_backup/x",  // the tree's name followed by more than "/"
                 "/mnt",
                 "/mnt/",
                 "/storage",
                 "/data/zelk",
                 "/data/zelk/",  // above the trees
                 "/data/mnt/runtime",
                 "/x/storage/emulated/0",
                 "//data/zelk/sdcard",  // later on
                 "mnt/runtime",
                 "storage/emulated/0",
                 "./data/zelk/sdcard",  // relative
                 "/MNT/RUNTIME",
                 "/mnt/runtime\\",
                 "/data/system/users/10",
                 "/",
                 "",
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(0, restoreCon(path));
        EXPECT_EQ((Calls{{path, kRestoreconFlags}}), takeRestoreconCalls());
        EXPECT_EQ(Log{}, takeLog());
    }
}

TEST_F(RestoreConTest, OnlyANegativeRestorationResultIsAFailure) {
    constexpr char kPath[] = "/data/user/10/com.example";
    // Positive results are turned into 0 and not passed through: 272 from the restoration still
    // gives 0.
    for (int rc : {0, 1, 272, INT_MAX}) {
        fakes::setRestoreconResult(rc);
        EXPECT_EQ(0, restoreCon(kPath)) << rc;
        EXPECT_EQ(Log{}, takeLog()) << rc;
        EXPECT_EQ((Calls{{kPath, kRestoreconFlags}}), takeRestoreconCalls()) << rc;
    }
    for (int rc : {-1, -EACCES, INT_MIN}) {
        fakes::setRestoreconResult(rc);
        EXPECT_EQ(rc, restoreCon(kPath));
        EXPECT_EQ(Log{systemError(failureLine(kPath, rc))}, takeLog());
        EXPECT_EQ((Calls{{kPath, kRestoreconFlags}}), takeRestoreconCalls()) << rc;
    }
}

TEST_F(RestoreConTest, NullPathFailsWithoutRelabelling) {
    // Cleared first, so that EINVAL can only have been set by this call.
    errno = 0;
    EXPECT_EQ(-1, restoreCon(nullptr));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(Calls{}, takeRestoreconCalls());
    EXPECT_EQ(Log{}, takeLog());
}

class SetCategoryTest : public PlatformTest {};

std::string userLine(int userId) {
    return "setCategory :: user_id(" + std::to_string(userId) + ")\n";
}

TEST_F(SetCategoryTest, LogsTheUserThenSkipsASharedStoragePath) {
    EXPECT_EQ(0, setCategory(10, "/storage/emulated/10"));
    // The order matters: the user line is written before the path is looked at for skipping.
    EXPECT_EQ((Log{systemError(userLine(10)), systemError(skipLine("/storage/emulated/10"))}),
              takeLog());
    EXPECT_EQ(Calls{}, takeRestoreconCalls());
}

TEST_F(SetCategoryTest, AnswersAsRestoreConDoes) {
    constexpr char kPath[] = "/data/misc/profiles/cur/10";
    fakes::setRestoreconResult(5);
    // The result 5 becomes 0, as in restoreCon. The user id shows only in the log line: the
    // recorded call is the same for -3 here and for 150 below.
    EXPECT_EQ(0, setCategory(-3, kPath));
    EXPECT_EQ(Log{systemError(userLine(-3))}, takeLog());
    EXPECT_EQ((Calls{{kPath, kRestoreconFlags}}), takeRestoreconCalls());

    fakes::setRestoreconResult(-EIO);
    EXPECT_EQ(-EIO, setCategory(150, kPath));
    EXPECT_EQ((Log{systemError(userLine(150)), systemError(failureLine(kPath, -EIO))}), takeLog());
    EXPECT_EQ((Calls{{kPath, kRestoreconFlags}}), takeRestoreconCalls());

    errno = 0;
    // A null path is refused before the user line is written, so even that line is absent.
    EXPECT_EQ(-1, setCategory(0, nullptr));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(Log{}, takeLog());
    EXPECT_EQ(Calls{}, takeRestoreconCalls());
}

}  // namespace
}  // namespace vestro::testing
