// SPDX-License-Identifier: Apache-2.0
// vestro check, run as a user runs it: on the bundled example devices, and on small snapshots
// written for each case, one inconsistency at a time and its absence.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fleet_shape.h"
#include "needs_namespace.h"
#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

// Builds small device directories, runs the tool on them and compares its exit status, standard
// output and standard error with exact texts. The helper functions each return a path and its
// content; a list of these goes to Snapshot, which writes them under a directory of its own, and
// that directory's path goes to the tool with --device. The Snapshot must outlive the run, since
// its directory goes away with it. A finding of severity info alone leaves the status at 0, while
// a warning or an error makes it 1.
constexpr int kConsistent = 0;
constexpr int kNeedsAttention = 1;

// The path has no leading slash because it is relative to the snapshot's directory; the tool's
// messages show the same file as the device would, as /data/system/users/10.xml. An empty name
// gives the users directory itself, which Snapshot uses to create it.
std::string usersPath(const std::string& name) {
    return "data/system/users/" + name;
}

// The flags go into the file as the text given, in decimal, while findings show them in hex: "16"
// comes back as 0x00000010 and "48" as 0x00000030, which is 0x10 plus the persona bit 0x20. Taking
// text rather than a number lets a caller write any value unchanged.
std::pair<std::string, std::string> recordFile(int id, const std::string& flags) {
    const std::string user = std::to_string(id);
    return {usersPath(user + ".xml"),
            "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<user id=\"" + user +
                    "\" serialNumber=\"" + user + "\" flags=\"" + flags +
                    "\" attributes=\"0\">\n</user>\n"};
}

// A persona has two files that are easily confused: users/10.xml, written by recordFile, and
// users/10/10.xml, written here. Leaving out the first leads to record-missing, leaving out the
// second to persona-record-missing. The content is the caller's, so that a case can give a file
// with no state or with a broken line.
std::pair<std::string, std::string> personaRecordFile(int id, const std::string& content) {
    const std::string user = std::to_string(id);
    return {usersPath(user + "/" + user + ".xml"), content};
}

// The newline at the end is needed: a state on an unterminated last line counts as unreadable, as
// one of the cases below expects. The id is always 10, even where the text goes into the file of
// user 100, and the expected output there has no finding about it. An empty state still counts as
// a state.
std::string personaState(const std::string& state) {
    return "<persona id=\"10\" personastate=\"" + state + "\" lockType=\"1\" />\n";
}

// count lines of length bytes each, their newlines counted.
std::string shortLines(size_t count, size_t length) {
    std::string lines;
    for (size_t i = 0; i < count; ++i) lines += std::string(length - 1, 'y') + "\n";
    return lines;
}

// Writes the IDs in the order given and keeps duplicates, which the test of long lists relies on.
// With no IDs the file is still written, so a case can have a persona list that exists and names
// nobody.
std::pair<std::string, std::string> personaList(const std::vector<int>& ids) {
    std::string content = "<personas version=\"3\">\n";
    for (int id : ids) content += "    <user id=\"" + std::to_string(id) + "\" />\n";
    return {usersPath("0/personalist.xml"), content + "</personas>\n"};
}

// The value is a list of ID,FLAGS entries joined by colons, with decimal flags: "10,48:11,16"
// gives user 10 flags 0x30, a persona, and user 11 flags 0x10, not one. This returns the whole
// properties file, so a case that calls it has no other property set.
std::pair<std::string, std::string> userinfo(const std::string& list) {
    return {"properties", "[persist.sys.zelk.userinfo]: [" + list + "]\n"};
}

// Only the second field of each line, the mount point, varies. It is written without escaping, so
// a blank in it would shift the fields after it. The order is kept, and findings about one user's
// mount points are expected in that same order.
std::pair<std::string, std::string> mounts(const std::vector<std::string>& points) {
    std::string table;
    for (const std::string& point : points) table += "tmpfs " + point + " tmpfs rw 0 0\n";
    return {"proc/mounts", table};
}

// A device snapshot in a directory of its own in the build tree, removed with the object. It
// always has a users directory, a properties file and a mount table, empty unless given.
class Snapshot {
public:
    explicit Snapshot(const Files& files) : writer_(VESTRO_SCRATCH_DIR) {
        // The order matters: the directory comes first, then the empty defaults, then the caller's
        // files, so that a properties file or mount table given by a case takes the place of the
        // empty one. The first step that fails ends the chain.
        if (!writer_.makeDirs({usersPath("")}) ||
            !writer_.write({{"properties", ""}, {"proc/mounts", ""}}) || !writer_.write(files)) {
            ok_ = false;
        }
    }
    // Empty where it could not be made.
    std::string dir() const { return ok_ ? writer_.dir() : ""; }

private:
    SnapshotWriter writer_;
    // Cleared when a step of the constructor fails. From then on dir() answers an empty path, so
    // that a test can tell a half-written device from a complete one before it runs the tool on
    // it.
    bool ok_ = true;
};

// Adds nothing to its base. The tests that hand the tool a device directory use this fixture,
// while the usage test, which passes no --device, is a plain TEST.
class CheckTest : public NeedsNamespaceTest {};

void expectCheck(const std::string& device, const Args& extra, int status, const std::string& out,
                 const std::string& what) {
    Args args = {"--device", device, "check"};
    args.insert(args.end(), extra.begin(), extra.end());
    ToolRun run = runTool(args);
    EXPECT_EQ(status, run.status) << what;
    const bool json = std::find(extra.begin(), extra.end(), "--json") != extra.end();
    EXPECT_EQ(json ? onSnapshotJson(device, out)
                   : onSnapshot(device, out, kCheckWidths, kCheckHeading),
              run.out)
            << what;
    EXPECT_EQ("", run.err) << what;
}

// The finding that concerns no user has "-" in the user column and comes first. The rest are
// sorted by user as a number, not as text: 22 and 96 stand before 160. Two findings about one user
// keep the order of the checks rather than the alphabet, so record-missing precedes
// ext-sdcard-by-default for user 15.
TEST_F(CheckTest, TheInconsistentExampleDeviceHasAFindingOfEveryCheck) {
    // Written from the files of examples/device-inconsistent.
    expectCheck(
            kInconsistent, {}, kNeedsAttention,
            R"table(warning  userinfo-full             -    the userinfo property's value is 91 bytes long, the platform's limit: entries after it may have been cut
warning  flags-disagree            11   getUserFlags answers 0x00001030 from the userinfo property, getUserFlagsXml 0x00001020 from the record file
error    persona-record-missing    12   no persona record file /data/system/users/12/12.xml that the library can open: isPersonaSuperLocked answers 0, so callers take it for super-locked
warning  persona-sources-disagree  13   a persona in the userinfo property (scanZelkPersonas) but not in the persona list (scanLegacyPersonas)
warning  persona-state-missing     13   the persona record file /data/system/users/13/13.xml holds no personastate= that the library can read: isPersonaSuperLocked answers -1
warning  persona-sources-disagree  14   in the persona list (scanLegacyPersonas) but not a persona in the userinfo property (scanZelkPersonas)
error    record-missing            15   listed in the userinfo property and the persona list but has no record file /data/system/users/15.xml
warning  ext-sdcard-by-default     15   no record file /data/system/users/15.xml that the library can open: canUseExtSdcard grants the SD card by default
warning  record-unlisted           22   has a record file (flags 0x00000010) but no entry in the userinfo property: getUserFlags answers 0
error    storage-of-missing-user   30   mount point "/mnt/user/30/emulated" is storage of user 30, who has neither a record file nor an entry in the userinfo property
error    storage-of-missing-user   31   mount point "/data/zelk/sdcard/31" is storage of user 31, who has neither a record file nor an entry in the userinfo property
info     dual-app-persona-bit      96   a dual-app ID whose flags 0x00001030 carry the persona bit 0x20: never treated as a persona, though scanZelkPersonas lists it
warning  record-unlisted           160  has a record file (flags 0x00001010) but no entry in the userinfo property: getUserFlags answers 0
)table",
            "table");
    // The same findings in the same order, with the facts behind each message as fields of their
    // own. Flags are decimal here and hex in the message: 4144 is 0x1030 and 4128 is 0x1020. The
    // property's finding has a null user. The uid 1510000 is user 15 times 100000 plus 10000, an
    // app of that user.
    expectCheck(kInconsistent, {"--json"}, kNeedsAttention,
                R"json([
  {"check": "userinfo-full", "severity": "warning", "user": null, "message": "the userinfo property's value is 91 bytes long, the platform's limit: entries after it may have been cut", "property": "persist.sys.zelk.userinfo", "length": 91},
  {"check": "flags-disagree", "severity": "warning", "user": 11, "message": "getUserFlags answers 0x00001030 from the userinfo property, getUserFlagsXml 0x00001020 from the record file", "path": "/data/system/users/11.xml", "getUserFlags": 4144, "getUserFlagsXml": 4128},
  {"check": "persona-record-missing", "severity": "error", "user": 12, "message": "no persona record file /data/system/users/12/12.xml that the library can open: isPersonaSuperLocked answers 0, so callers take it for super-locked", "path": "/data/system/users/12/12.xml", "isPersonaSuperLocked": 0},
  {"check": "persona-sources-disagree", "severity": "warning", "user": 13, "message": "a persona in the userinfo property (scanZelkPersonas) but not in the persona list (scanLegacyPersonas)", "scanZelkPersonas": true, "scanLegacyPersonas": false},
  {"check": "persona-state-missing", "severity": "warning", "user": 13, "message": "the persona record file /data/system/users/13/13.xml holds no personastate= that the library can read: isPersonaSuperLocked answers -1", "path": "/data/system/users/13/13.xml", "isPersonaSuperLocked": -1},
  {"check": "persona-sources-disagree", "severity": "warning", "user": 14, "message": "in the persona list (scanLegacyPersonas) but not a persona in the userinfo property (scanZelkPersonas)", "scanZelkPersonas": false, "scanLegacyPersonas": true},
  {"check": "record-missing", "severity": "error", "user": 15, "message": "listed in the userinfo property and the persona list but has no record file /data/system/users/15.xml", "path": "/data/system/users/15.xml", "userinfoProperty": true, "personaList": true},
  {"check": "ext-sdcard-by-default", "severity": "warning", "user": 15, "message": "no record file /data/system/users/15.xml that the library can open: canUseExtSdcard grants the SD card by default", "path": "/data/system/users/15.xml", "uid": 1510000, "canUseExtSdcard": 1},
  {"check": "record-unlisted", "severity": "warning", "user": 22, "message": "has a record file (flags 0x00000010) but no entry in the userinfo property: getUserFlags answers 0", "path": "/data/system/users/22.xml", "getUserFlagsXml": 16, "getUserFlags": 0},
  {"check": "storage-of-missing-user", "severity": "error", "user": 30, "message": "mount point \"/mnt/user/30/emulated\" is storage of user 30, who has neither a record file nor an entry in the userinfo property", "path": "/mnt/user/30/emulated"},
  {"check": "storage-of-missing-user", "severity": "error", "user": 31, "message": "mount point \"/data/zelk/sdcard/31\" is storage of user 31, who has neither a record file nor an entry in the userinfo property", "path": "/data/zelk/sdcard/31"},
  {"check": "dual-app-persona-bit", "severity": "info", "user": 96, "message": "a dual-app ID whose flags 0x00001030 carry the persona bit 0x20: never treated as a persona, though scanZelkPersonas lists it", "getUserFlags": 4144, "isManagedProfile": 0, "scanZelkPersonas": true},
  {"check": "record-unlisted", "severity": "warning", "user": 160, "message": "has a record file (flags 0x00001010) but no entry in the userinfo property: getUserFlags answers 0", "path": "/data/system/users/160.xml", "getUserFlagsXml": 4112, "getUserFlags": 0}
]
)json",
                "json");
}

// The persona list is read whole however long it is, up to the tool's limit of 65536 IDs; beyond
// it, check has a finding and users a line on standard error.
TEST_F(CheckTest, APersonaListIsReadWholeOrItsCutSaid) {
    const std::string active = personaState("ACTIVE");
    auto device = [&](size_t padding) {
        std::vector<int> ids(padding, 100);
        ids.push_back(7777);
        return Files{recordFile(100, "48"), personaRecordFile(100, active), personaList(ids)};
    };
    const Snapshot unpadded(device(1));
    const Snapshot padded(device(1024));
    for (const char* command : {"check", "users"}) {
        const ToolRun expected = runTool({"--device", unpadded.dir(), command});
        ASSERT_NE(std::string::npos, expected.out.find("7777")) << expected.out;
        ToolRun run = runTool({"--device", padded.dir(), command});
        EXPECT_EQ(expected.status, run.status) << command;
        // Each row names its snapshot.
        for (size_t at = 0; (at = run.out.find(padded.dir(), at)) != std::string::npos;) {
            run.out.replace(at, padded.dir().size(), unpadded.dir());
        }
        EXPECT_EQ(expected.out, run.out) << command;
        EXPECT_EQ(expected.err, run.err) << command;
    }

    const Snapshot overLimit(device(65536));
    const std::string cut = "scanZelkPersonas lists more than 65536 IDs, the most the tool takes";
    ToolRun run = runTool({"--device", overLimit.dir(), "check"});
    EXPECT_EQ(kNeedsAttention, run.status);
    EXPECT_EQ(onSnapshot(overLimit.dir(),
                         "warning  scan-limit-reached  -  " + cut +
                                 ": the rest were left out of every check\n",
                         kCheckWidths, kCheckHeading),
              run.out);
    EXPECT_EQ("", run.err);
    run = runTool({"--device", overLimit.dir(), "users"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(std::string::npos, run.out.find("7777")) << run.out;
    EXPECT_EQ("vestro: " + cut + ": the rest are left out\n", run.err);
}

TEST_F(CheckTest, TheOtherExampleDevicesHaveNoWarningAndNoError) {
    // Shared by the text and JSON expectations, since both carry the same message. The flags
    // 0x00001030 appear again as 4144 in the JSON field.
    const std::string dualApp =
            "a dual-app ID whose flags 0x00001030 carry the persona bit 0x20: never treated as a "
            "persona, though scanZelkPersonas lists it";
    expectCheck(kDevice, {}, kConsistent, "info  dual-app-persona-bit  95  " + dualApp + "\n",
                "device");
    expectCheck(kDevice, {"--json"}, kConsistent,
                "[\n  {\"check\": \"dual-app-persona-bit\", \"severity\": \"info\", \"user\": 95, "
                "\"message\": \"" +
                        dualApp +
                        "\", \"getUserFlags\": 4144, \"isManagedProfile\": 0, "
                        "\"scanZelkPersonas\": true}\n]\n",
                "device json");
    // With nothing to report, the text form prints nothing at all, not even a heading, while the
    // JSON form prints an empty array, so that a reader of JSON still gets a valid document.
    expectCheck(kLegacy, {}, kConsistent, "", "legacy");
    expectCheck(kLegacy, {"--json"}, kConsistent, "[]\n", "legacy json");
}

TEST_F(CheckTest, EachCheckFindsItsCaseAndNothingWhereTheSourcesAgree) {
    struct Case {
        const char* what;
        Files files;
        int status;
        std::string out;
    };
    const std::string active = personaState("ACTIVE");
    for (const Case& c : {
                 Case{"a property entry without a record file",
                      {userinfo("10,16")},
                      kNeedsAttention,
                      "error  record-missing  10  listed in the userinfo property but has no "
                      "record file /data/system/users/10.xml\n"},
                 Case{"a property entry with its record file",
                      {userinfo("10,16"), recordFile(10, "16")},
                      kConsistent,
                      ""},
                 Case{"a persona list entry without a record file, the property unset",
                      {personaList({10}), personaRecordFile(10, active)},
                      kNeedsAttention,
                      "error  record-missing  10  listed in the persona list but has no record "
                      "file /data/system/users/10.xml\n"},

                 Case{"a record file the set property does not list",
                      {userinfo("0,16"), recordFile(0, "16"), recordFile(22, "16")},
                      kNeedsAttention,
                      "warning  record-unlisted  22  has a record file (flags 0x00000010) but no "
                      "entry in the userinfo property: getUserFlags answers 0\n"},
                 Case{"record files alone, the property unset",
                      {recordFile(0, "16"), recordFile(22, "16")},
                      kConsistent,
                      ""},

                 Case{"flags that differ",
                      {userinfo("22,16"), recordFile(22, "17")},
                      kNeedsAttention,
                      "warning  flags-disagree  22  getUserFlags answers 0x00000010 from the "
                      "userinfo property, getUserFlagsXml 0x00000011 from the record file\n"},
                 Case{"a negative flags word that differs",
                      {userinfo("22,-2147483648"), recordFile(22, "16")},
                      kNeedsAttention,
                      "warning  flags-disagree  22  getUserFlags answers 0x80000000 from the "
                      "userinfo property, getUserFlagsXml 0x00000010 from the record file\n"},

                 Case{"a persona only in the property",
                      {userinfo("10,48"), recordFile(10, "48"), personaRecordFile(10, active),
                       personaList({})},
                      kNeedsAttention,
                      "warning  persona-sources-disagree  10  a persona in the userinfo property "
                      "(scanZelkPersonas) but not in the persona list (scanLegacyPersonas)\n"},
                 Case{"a persona only in the persona list",
                      {userinfo("10,48:11,16"), recordFile(10, "48"), recordFile(11, "16"),
                       personaRecordFile(10, active), personaList({10, 11})},
                      kNeedsAttention,
                      "warning  persona-sources-disagree  11  in the persona list "
                      "(scanLegacyPersonas) but not a persona in the userinfo property "
                      "(scanZelkPersonas)\n"},
                 Case{"a persona in both, with its files",
                      {userinfo("10,48"), recordFile(10, "48"), personaRecordFile(10, active),
                       personaList({10})},
                      kConsistent,
                      ""},
                 Case{"a dual-app ID in one source only",
                      {userinfo("95,16"), recordFile(95, "16"), personaList({95})},
                      kConsistent,
                      ""},

                 Case{"a listed persona without a persona record file",
                      {userinfo("10,48"), recordFile(10, "48"), personaList({10})},
                      kNeedsAttention,
                      "error  persona-record-missing  10  no persona record file "
                      "/data/system/users/10/10.xml that the library can open: "
                      "isPersonaSuperLocked answers 0, so callers take it for super-locked\n"},
                 Case{"a persona by its record file's flags alone, the property unset",
                      {recordFile(10, "48")},
                      kNeedsAttention,
                      "error  persona-record-missing  10  no persona record file "
                      "/data/system/users/10/10.xml that the library can open: "
                      "isPersonaSuperLocked answers 0, so callers take it for super-locked\n"},

                 Case{"a persona record file without a state",
                      {recordFile(10, "48"), personaRecordFile(10, "<persona id=\"10\" />\n")},
                      kNeedsAttention,
                      "warning  persona-state-missing  10  the persona record file "
                      "/data/system/users/10/10.xml holds no personastate= that the library can "
                      "read: isPersonaSuperLocked answers -1\n"},
                 Case{"a state on an unterminated last line only",
                      {recordFile(10, "48"),
                       personaRecordFile(10, "<persona id=\"10\"\npersonastate=\"ACTIVE\" />")},
                      kNeedsAttention,
                      "warning  persona-state-missing  10  the persona record file "
                      "/data/system/users/10/10.xml holds no personastate= that the library can "
                      "read: isPersonaSuperLocked answers -1\n"},
                 Case{"a state after a line too long for the library",
                      {recordFile(10, "48"),
                       personaRecordFile(10, std::string(5119, 'x') + "\n" + active)},
                      kNeedsAttention,
                      "warning  persona-state-missing  10  the persona record file "
                      "/data/system/users/10/10.xml holds no personastate= that the library can "
                      "read: isPersonaSuperLocked answers -1\n"},
                 Case{"a state after a line as long as the library takes",
                      {recordFile(10, "48"),
                       personaRecordFile(10, std::string(5118, 'x') + "\n" + active)},
                      kConsistent,
                      ""},
                 // 430 lines of 19 bytes: the first 8 KiB end inside the key.
                 Case{"a state whose key runs past the first 8 KiB",
                      {recordFile(10, "48"), personaRecordFile(10, shortLines(430, 19) + active)},
                      kConsistent,
                      ""},
                 Case{"a state behind a NUL on its line",
                      {recordFile(10, "48"),
                       personaRecordFile(10, std::string("<persona id=\"10\"\0", 18) +
                                                     " personastate=\"ACTIVE\" />\n")},
                      kNeedsAttention,
                      "warning  persona-state-missing  10  the persona record file "
                      "/data/system/users/10/10.xml holds no personastate= that the library can "
                      "read: isPersonaSuperLocked answers -1\n"},
                 Case{"an empty state is a state",
                      {recordFile(10, "48"), personaRecordFile(10, personaState(""))},
                      kConsistent,
                      ""},

                 Case{"a persona of the property without a record file",
                      {userinfo("10,48"), personaRecordFile(10, active), personaList({10})},
                      kNeedsAttention,
                      "error    record-missing         10  listed in the userinfo property and the "
                      "persona list but has no record file /data/system/users/10.xml\n"
                      "warning  ext-sdcard-by-default  10  no record file "
                      "/data/system/users/10.xml that the library can open: canUseExtSdcard "
                      "grants the SD card by default\n"},
                 // Bit 0x4 fails the persona test: canUseExtSdcard grants it by rule, unread.
                 Case{"a user listed for its persona bit that fails the persona test",
                      {userinfo("10,52"), personaRecordFile(10, active), personaList({10})},
                      kNeedsAttention,
                      "error  record-missing  10  listed in the userinfo property and the "
                      "persona list but has no record file /data/system/users/10.xml\n"},

                 Case{"a dual-app ID with the persona bit, listed by the property",
                      {userinfo("95,48"), recordFile(95, "48")},
                      kConsistent,
                      "info  dual-app-persona-bit  95  a dual-app ID whose flags 0x00000030 "
                      "carry the persona bit 0x20: never treated as a persona, though "
                      "scanZelkPersonas lists it\n"},
                 Case{"a dual-app ID with the persona bit in its record file",
                      {recordFile(99, "48")},
                      kConsistent,
                      "info  dual-app-persona-bit  99  a dual-app ID whose flags 0x00000030 "
                      "carry the persona bit 0x20: never treated as a persona\n"},
                 Case{"a dual-app ID without the persona bit",
                      {userinfo("95,16"), recordFile(95, "16")},
                      kConsistent,
                      ""},

                 // The flags token's leading blanks make the length and read as nothing.
                 Case{"a property of 91 bytes",
                      {userinfo("0," + std::string(87, ' ') + "16"), recordFile(0, "16")},
                      kNeedsAttention,
                      "warning  userinfo-full  -  the userinfo property's value is 91 bytes "
                      "long, the platform's limit: entries after it may have been cut\n"},
                 // The library reads the first 91 bytes alone, all blanks after the ID here.
                 Case{"a property longer than the platform allows",
                      {userinfo("0," + std::string(100, ' ') + "16"), recordFile(0, "16")},
                      kNeedsAttention,
                      "warning  userinfo-full   -  the userinfo property's value is 91 bytes long, "
                      "the platform's limit: entries after it may have been cut\n"
                      "warning  flags-disagree  0  getUserFlags answers 0x00000000 from the "
                      "userinfo property, getUserFlagsXml 0x00000010 from the record file\n"},
                 Case{"a property of 90 bytes",
                      {userinfo("0," + std::string(86, ' ') + "16"), recordFile(0, "16")},
                      kConsistent,
                      ""},

                 Case{"storage of a user that no source names, in every form",
                      {recordFile(0, "16"),
                       mounts({"/mnt/user/0/emulated", "/mnt/user/30/emulated",
                               "/mnt/pass_through/30/emulated", "/storage/emulated/30",
                               "/mnt/runtime/write/emulated/30", "/data/zelk/sdcard/30",
                               "/storage/emulated", "/mnt/runtime/emulated/30"})},
                      kNeedsAttention,
                      "error  storage-of-missing-user  30  mount point \"/mnt/user/30/emulated\" "
                      "is storage of user 30, who has neither a record file nor an entry in the "
                      "userinfo property\n"
                      "error  storage-of-missing-user  30  mount point "
                      "\"/mnt/pass_through/30/emulated\" is storage of user 30, who has neither a "
                      "record file nor an entry in the userinfo property\n"
                      "error  storage-of-missing-user  30  mount point \"/storage/emulated/30\" "
                      "is storage of user 30, who has neither a record file nor an entry in the "
                      "userinfo property\n"
                      "error  storage-of-missing-user  30  mount point "
                      "\"/mnt/runtime/write/emulated/30\" is storage of user 30, who has neither "
                      "a record file nor an entry in the userinfo property\n"
                      "error  storage-of-missing-user  30  mount point \"/data/zelk/sdcard/30\" "
                      "is storage of user 30, who has neither a record file nor an entry in the "
                      "userinfo property\n"},
                 Case{"storage of a user with a record file",
                      {recordFile(30, "16"), mounts({"/mnt/user/30/emulated"})},
                      kConsistent,
                      ""},
                 Case{"storage of a user in the property alone",
                      {userinfo("30,16"), mounts({"/storage/emulated/30"})},
                      kNeedsAttention,
                      "error  record-missing  30  listed in the userinfo property but has no "
                      "record file /data/system/users/30.xml\n"},
                 // A quote in a mount point is shown escaped, and cannot end the message.
                 Case{"a mount point with a quote and a control character",
                      {recordFile(0, "16"), mounts({"/mnt/user/30/a\"b\x01"})},
                      kNeedsAttention,
                      "error  storage-of-missing-user  30  mount point "
                      "\"/mnt/user/30/a\\\"b\\001\" is storage of user 30, who has neither a "
                      "record file nor an entry in the userinfo property\n"},
         }) {
        Snapshot snapshot(c.files);
        ASSERT_FALSE(snapshot.dir().empty()) << "cannot make a snapshot in " VESTRO_SCRATCH_DIR;
        expectCheck(snapshot.dir(), {}, c.status, c.out, c.what);
    }
}

// The property also lists 30 before 10, so neither the order of the sources nor that of the checks
// gives the expected 10, 30, 40; only sorting the findings does. User 40 appears in the mount
// table alone and comes last.
TEST_F(CheckTest, FindingsAreSortedByUserThenByCheck) {
    // Found by the checks in their own order: record-missing (30), flags-disagree (10).
    Snapshot snapshot(
            {userinfo("30,16:10,16"), recordFile(10, "17"), mounts({"/mnt/user/40/emulated"})});
    expectCheck(snapshot.dir(), {"--json"}, kNeedsAttention,
                R"json([
  {"check": "flags-disagree", "severity": "warning", "user": 10, "message": "getUserFlags answers 0x00000010 from the userinfo property, getUserFlagsXml 0x00000011 from the record file", "path": "/data/system/users/10.xml", "getUserFlags": 16, "getUserFlagsXml": 17},
  {"check": "record-missing", "severity": "error", "user": 30, "message": "listed in the userinfo property but has no record file /data/system/users/30.xml", "path": "/data/system/users/30.xml", "userinfoProperty": true, "personaList": false},
  {"check": "storage-of-missing-user", "severity": "error", "user": 40, "message": "mount point \"/mnt/user/40/emulated\" is storage of user 40, who has neither a record file nor an entry in the userinfo property", "path": "/mnt/user/40/emulated"}
]
)json",
                "sorted");
}

TEST_F(CheckTest, TheLibrarysLogLinesGoToStandardErrorWithLog) {
    // The --log option stands before the command, like --device. The device is one that check
    // finds consistent, so standard output stays empty and the library's lines are all that is
    // printed; asking for them changes neither the findings nor the status.
    ToolRun run = runTool({"--device", kLegacy, "--log", "check"});
    EXPECT_EQ(kConsistent, run.status);
    EXPECT_EQ("", run.out);
    // The library's messages end in a newline of their own. It is shown escaped inside the quotes,
    // and the line break after the closing quote is the tool's, so each message takes exactly one
    // line.
    EXPECT_EQ(
            "log system error libvestro: \"user id=: 100\\n\"\n"
            "log system error libvestro: \"user id=: 101\\n\"\n",
            run.err);
}

}  // namespace
