// SPDX-License-Identifier: Apache-2.0
// The built tool, run as a user runs it: on the bundled example devices, whose files say what every
// answer must be (written out here by hand), and with the command lines it must refuse.

#include <android-base/file.h>
#include <android-base/unique_fd.h>
#include <ctype.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_shape.h"
#include "needs_namespace.h"
#include "sandbox.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

// Where standard output goes for a case of output that cannot be written.
enum class Output { kFull, kClosedPipe, kClosedPipeSigpipeIgnored };

// Runs the tool with its standard output on a full device or a pipe that nobody reads.
ToolRun runToolInto(Output output, const Args& args) {
    // Both ends start as -1. The full device fills in fds[1] alone and the pipe fills in both, so
    // closing fds[0] belongs to the pipe branch.
    int fds[2] = {-1, -1};
    if (output == Output::kFull) {
        // Opening /dev/full succeeds and writing to it fails with ENOSPC, whose error text is the
        // end of kFullDisk. Close-on-exec keeps this descriptor itself from being carried through
        // an exec.
        fds[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (pipe2(fds, O_CLOEXEC) == 0) {
        // The read end has to be closed before the tool starts. While a reader exists, a short
        // answer would fit in the pipe's buffer and the write would succeed; with none, a write
        // raises SIGPIPE, or fails with EPIPE where the signal is ignored.
        close(fds[0]);
    }
    // An ignored SIGPIPE is inherited across exec, as from a caller that ignores it.
    auto previous =
            signal(SIGPIPE, output == Output::kClosedPipeSigpipeIgnored ? SIG_IGN : SIG_DFL);
    // The disposition belongs to the whole process, so this test process has it too for the length
    // of the run. That is why the run stands between the two signal calls. The other cases set
    // SIG_DFL explicitly, so that a test started with SIGPIPE ignored still sees the tool killed
    // by it.
    ToolRun run = runTool(args, nullptr, fds[1]);
    signal(SIGPIPE, previous);
    // The write end stays open until the run is over, because the descriptor is handed to runTool
    // by number.
    close(fds[1]);
    return run;
}

// One command line, where its output goes, and the exact status and standard error it must end
// with. err is compared whole, so an empty string means that the tool must say nothing.
struct OutputCase {
    Output output;
    Args args;
    int status;
    std::string err;
};

// Runs the cases in order through runToolInto. The checks are EXPECT, so a failing case does not
// hide those after it. The number in a failure message is the Output enumerator: 0 for the full
// device, 1 for the closed pipe, 2 for the closed pipe with SIGPIPE ignored.
void expectOutputCases(const std::vector<OutputCase>& cases) {
    for (const OutputCase& c : cases) {
        ToolRun run = runToolInto(c.output, c.args);
        EXPECT_EQ(c.status, run.status) << describe(c.args) << " " << static_cast<int>(c.output);
        EXPECT_EQ(c.err, run.err) << describe(c.args) << " " << static_cast<int>(c.output);
    }
}

// The part after the last colon is the C library's text for ENOSPC, the error that /dev/full
// gives.
const std::string kFullDisk = "vestro: cannot write standard output: No space left on device\n";
// A death by signal is reported as 128 plus the signal's number, as a shell does it. SIGPIPE is 13
// on Linux, so the value is 141 there.
constexpr int kKilledBySigpipe = 128 + SIGPIPE;

// A call of one function, on a snapshot or (device empty) on the live system, and its output.
struct CallCase {
    std::string device;
    // What follows the word call: the function's name and its arguments. An option put here, such
    // as --log, therefore reaches the tool after the command, which must accept it in that place
    // too.
    Args args;
    // The whole of standard output: first the result, then a line for each output the function
    // filled in, then the log lines if --log is given.
    std::string out;
};

void expectCall(const CallCase& c) {
    Args args;
    if (!c.device.empty()) args = {"--device", c.device};
    args.push_back("call");
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = runTool(args);
    EXPECT_EQ(0, run.status) << describe(args);
    const bool json = std::find(c.args.begin(), c.args.end(), "--json") != c.args.end();
    // On a snapshot the log goes to standard error, beside the fleet's table.
    std::string out = c.out;
    std::string err;
    if (!c.device.empty()) {
        std::istringstream lines(c.out);
        out.clear();
        for (std::string line; std::getline(lines, line);) {
            (line.starts_with("log ") ? err : out) += line + "\n";
        }
        out = json ? onSnapshotJson(c.device, out)
                   : onSnapshot(c.device, out, kCallWidths, kCallHeading);
    }
    EXPECT_EQ(out, run.out) << describe(args);
    EXPECT_EQ(err, run.err) << describe(args);
}

TEST_F(NeedsNamespaceTest, UsersOfTheExampleDevice) {
    // Written from the record files and the userinfo property of examples/device.
    ToolRun run = runTool({"--device", kDevice, "users"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(
            onSnapshot(
                    kDevice,
                    R"(ID   FLAGS       ATTRIBUTES  KINDS                      SUPER-LOCKED  EXT-SDCARD
0    0x00000c13  0x00000000  device-owner               -             -
10   0x00001030  0x00000182  persona                    no            yes
11   0x00001030  0x00000080  persona                    yes           yes
12   0x00001030  0x00000002  persona                    no            no
13   0x00001030  0x10000080  persona,premium-container  no            yes
20   0x00401010  0x00000000  cl-container               -             -
21   0x00002010  0x00000000  morwick                    -             -
95   0x00001030  0x00000000  dual-app                   -             -
150  0x00001010  0x00000000  sheltra                    -             -
)",
                    kUsersWidths),
            run.out);
}

// The entries of a section of a help text ("Functions:"): each line at the entry's indent, to the
// blank line that ends the section.
std::vector<std::string> helpSection(const std::string& help, const std::string& heading) {
    std::vector<std::string> entries;
    const size_t at = help.find("\n" + heading + "\n");
    if (at == std::string::npos) return entries;
    std::istringstream lines(help.substr(at + heading.size() + 2));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.starts_with("  ") && line[2] != ' ') entries.push_back(line.substr(2));
    }
    return entries;
}

// Lines of a table of the one snapshot kDevice, each after its SNAPSHOT cell ("SNAPSHOT" on the
// heading line, the first where headed).
std::string onTheDevice(const std::string& lines, bool headed) {
    const std::string cell = "\"" + kDevice + "\"";
    std::istringstream in(lines);
    std::string table;
    for (std::string line; std::getline(in, line);) {
        std::string first = table.empty() && headed ? "SNAPSHOT" : cell;
        first.resize(std::max(cell.size(), first.size()), ' ');
        table += first + "  " + line + "\n";
    }
    return table;
}

// -n drops a table's heading, -o picks and orders its columns (after SNAPSHOT with a snapshot, of
// the summary with --summary); the JSON keeps every key.
TEST_F(NeedsNamespaceTest, TheTableOptionsDropTheHeadingAndPickTheColumns) {
    const std::string inconsistent = kSource + "/examples/device-inconsistent";
    struct Case {
        Args args;
        bool headed;
        std::string lines;
    };
    for (const Case& c : {
                 Case{{"users", "-n", "-o", "kinds,id"},
                      false,
                      "device-owner               0\n"
                      "persona                    10\n"
                      "persona                    11\n"
                      "persona                    12\n"
                      "persona,premium-container  13\n"
                      "cl-container               20\n"
                      "morwick                    21\n"
                      "dual-app                   95\n"
                      "sheltra                    150\n"},
                 Case{{"users", "--output=EXT-SDCARD,ID"},
                      true,
                      "EXT-SDCARD  ID\n-           0\nyes         10\nyes         11\nno          "
                      "12\n"
                      "yes         13\n-           20\n-           21\n-           95\n"
                      "-           150\n"},
                 Case{{"check", "-o", "user,check"},
                      true,
                      "USER   CHECK\n95     dual-app-persona-bit\n"},
                 Case{{"check", "--noheadings"},
                      false,
                      "info      dual-app-persona-bit      95     a dual-app ID whose flags "
                      "0x00001030 carry the persona bit 0x20: never treated as a persona, though "
                      "scanZelkPersonas lists it\n"},
                 Case{{"storage", "-n"},
                      false,
                      "sdcardfs               no      isSdcardfsEnabled() = 0\n"
                      "file-based encryption  yes     isFBESupported() = 1\n"
                      "ODE in progress        no      isOdeInProgress() = -1\n"},
         }) {
        Args args = {"--device", kDevice};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(0, run.status) << describe(args);
        EXPECT_EQ("", run.err) << describe(args);
        EXPECT_EQ(onTheDevice(c.lines, c.headed), run.out) << describe(args);
        // The JSON is the same whatever the table shows.
        Args json = {"--device", kDevice, c.args[0], "--json"};
        const std::string whole = runTool(json).out;
        args.push_back("--json");
        EXPECT_EQ(whole, runTool(args).out) << describe(args);
    }
    // Without a snapshot, the same columns without SNAPSHOT: diff, and the summaries.
    for (const Case& c : {
                 Case{{"diff", kDevice, inconsistent, "-n", "-o", "user,change"},
                      false,
                      "-            compared\n10           user-changed\n12           "
                      "user-changed\n"},
                 Case{{"diff", kDevice, inconsistent, "--summary", "-o", "snapshots,CHANGE"},
                      true,
                      "SNAPSHOTS  CHANGE\n1          user-added\n1          user-removed\n"
                      "1          user-changed\n1          finding-appeared\n"
                      "1          finding-went\n"},
                 Case{{"--device", inconsistent, "check", "--summary", "-n", "-o", "findings"},
                      false,
                      "1\n1\n1\n1\n2\n1\n1\n2\n2\n1\n"},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(1, run.status) << describe(c.args);
        EXPECT_EQ("", run.err) << describe(c.args);
        EXPECT_TRUE(run.out.starts_with(c.lines)) << describe(c.args) << "\n" << run.out;
    }
    // A column that the table does not have is refused before anything is read.
    for (const Args& args :
         {Args{"--device", kDevice, "users", "-o", "id,flag"}, Args{"check", "-o", "findings"},
          Args{"diff", kDevice, inconsistent, "--summary", "-o", "what"}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(2, run.status) << describe(args);
        EXPECT_EQ("", run.out) << describe(args);
        EXPECT_TRUE(run.err.find("has no column") != std::string::npos) << run.err;
    }
}

// The columns that a command's help lists are those of the heading that its table shows, by the
// names that -o takes.
TEST_F(NeedsNamespaceTest, EachHelpListsTheColumnsThatItsTableShows) {
    const std::string inconsistent = kSource + "/examples/device-inconsistent";
    struct Case {
        const char* command;
        bool summary;
        Args run;
    };
    for (const Case& c : {
                 Case{"users", false, {"users"}},
                 Case{"check", false, {"--device", inconsistent, "check"}},
                 Case{"check", true, {"--device", inconsistent, "check", "--summary"}},
                 Case{"diff", false, {"diff", kDevice, inconsistent}},
                 Case{"diff", true, {"diff", kDevice, inconsistent, "--summary"}},
         }) {
        const std::vector<std::string> listed =
                helpSection(runTool({"help", c.command}).out, "Columns:");
        ASSERT_GT(listed.size(), c.summary ? 1u : 0u) << c.command;
        std::string names = listed[c.summary ? 1 : 0];
        if (c.summary) names = names.substr(names.find(": ") + 2);
        // The heading as -o names its columns: without the blanks inside one ("A -> B").
        Args args = c.run;
        if (args[0] == "users") args = {"--device", kDevice, "users"};
        const std::string out = runTool(args).out;
        std::string heading = out.substr(0, out.find('\n'));
        if (heading.starts_with("SNAPSHOT "))
            heading = heading.substr(heading.find_first_not_of(' ', 8));
        heading = std::regex_replace(heading, std::regex("A -> B"), "A->B");
        heading = std::regex_replace(heading, std::regex(" +"), " ");
        EXPECT_EQ(names, heading) << describe(args);
    }
}

TEST_F(NeedsNamespaceTest, UsersOfTheExampleDeviceAsJson) {
    ToolRun run = runTool({"--device", kDevice, "users", "--json"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(onSnapshotJson(kDevice, R"([
  {"id": 0, "flags": 3091, "attributes": 0, "kinds": ["device-owner"], "superLocked": null, "extSdcard": null},
  {"id": 10, "flags": 4144, "attributes": 386, "kinds": ["persona"], "superLocked": false, "extSdcard": true},
  {"id": 11, "flags": 4144, "attributes": 128, "kinds": ["persona"], "superLocked": true, "extSdcard": true},
  {"id": 12, "flags": 4144, "attributes": 2, "kinds": ["persona"], "superLocked": false, "extSdcard": false},
  {"id": 13, "flags": 4144, "attributes": 268435584, "kinds": ["persona", "premium-container"], "superLocked": false, "extSdcard": true},
  {"id": 20, "flags": 4198416, "attributes": 0, "kinds": ["cl-container"], "superLocked": null, "extSdcard": null},
  {"id": 21, "flags": 8208, "attributes": 0, "kinds": ["morwick"], "superLocked": null, "extSdcard": null},
  {"id": 95, "flags": 4144, "attributes": 0, "kinds": ["dual-app"], "superLocked": null, "extSdcard": null},
  {"id": 150, "flags": 4112, "attributes": 0, "kinds": ["sheltra"], "superLocked": null, "extSdcard": null}
]
)"),
              run.out);
}

TEST_F(NeedsNamespaceTest, UsersOfTheLegacyDeviceComeFromRecordFilesAndThePersonaList) {
    const std::string table = R"(ID   FLAGS       ATTRIBUTES  KINDS    SUPER-LOCKED  EXT-SDCARD
0    0x00000013  0x00000000  -        -             -
100  0x00000030  0x00000080  persona  no            yes
101  0x00000030  0x00000000  persona  no            no
)";
    ToolRun run = runTool({"--device", kLegacy, "users"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(onSnapshot(kLegacy, table, kUsersWidths), run.out);

    run = runTool({"--device", kLegacy, "--json", "users"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(onSnapshotJson(kLegacy, R"([
  {"id": 0, "flags": 19, "attributes": 0, "kinds": [], "superLocked": null, "extSdcard": null},
  {"id": 100, "flags": 48, "attributes": 128, "kinds": ["persona"], "superLocked": false, "extSdcard": true},
  {"id": 101, "flags": 48, "attributes": 0, "kinds": ["persona"], "superLocked": false, "extSdcard": false}
]
)"),
              run.out);

    // With --log the library's lines go to standard error; the table stays as it was.
    run = runTool({"--device", kLegacy, "--log", "users"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(onSnapshot(kLegacy, table, kUsersWidths), run.out);
    EXPECT_EQ(
            "log system error libvestro: \"user id=: 100\\n\"\n"
            "log system error libvestro: \"user id=: 101\\n\"\n"
            "log system error libvestro: \"Persona Super Locked: ACTIVE\\n\"\n"
            "log system error libvestro: \"Persona Super Locked: LOCKED\\n\"\n",
            run.err);
}

TEST_F(NeedsNamespaceTest, StorageOfBothDevices) {
    ToolRun run = runTool({"--device", kDevice, "storage"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(onSnapshot(kDevice,
                         "sdcardfs               no   isSdcardfsEnabled() = 0\n"
                         "file-based encryption  yes  isFBESupported() = 1\n"
                         "ODE in progress        no   isOdeInProgress() = -1\n",
                         kStorageWidths, kStorageHeading),
              run.out);
    run = runTool({"--device", kDevice, "storage", "--json"});
    EXPECT_EQ(onSnapshotJson(kDevice,
                             "{\"sdcardfs\": false, \"fileBasedEncryption\": true, "
                             "\"odeInProgress\": false}\n"),
              run.out);

    run = runTool({"--device", kLegacy, "--log", "storage"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(onSnapshot(kLegacy,
                         "sdcardfs               yes  isSdcardfsEnabled() = 1\n"
                         "file-based encryption  no   isFBESupported() = 0\n"
                         "ODE in progress        no   isOdeInProgress() = -1\n",
                         kStorageWidths, kStorageHeading),
              run.out);
    EXPECT_EQ("log main debug libvestro: \"Normal Boot with ODE..\"\n", run.err);
}

TEST_F(NeedsNamespaceTest, AnAnswerThatCannotBeWrittenFailsAndAReaderThatLeftEndsItQuietly) {
    const Args users = {"--device", kDevice, "users"};
    const Args call = {"--device", kDevice, "--log", "call", "isPersonaSuperLocked", "11"};
    expectOutputCases({
            {Output::kFull, users, 2, kFullDisk},
            // On a snapshot the log goes to standard error.
            {Output::kFull, call, 2,
             "log system error libvestro: \"Persona Super Locked: SUPER_LOCKED\\n\"\n" + kFullDisk},
            {Output::kClosedPipe, users, kKilledBySigpipe, ""},
            {Output::kClosedPipeSigpipeIgnored, users, 2, ""},
    });
}

TEST_F(NeedsNamespaceTest, ARelativeDirectoryIsTheSnapshotAsTheReadmeRunsIt) {
    ToolRun relative = runTool({"--device", "examples/device", "users", "--json"}, kSource.c_str());
    ToolRun absolute = runTool({"--device", kDevice, "users", "--json"});
    EXPECT_EQ(0, relative.status) << relative.err;
    // The same records, each naming the snapshot as it was given.
    std::string named = absolute.out;
    for (size_t at = 0; (at = named.find(kDevice, at)) != std::string::npos;) {
        named.replace(at, kDevice.size(), "examples/device");
    }
    EXPECT_EQ(named, relative.out);
}

// With standard input closed, the snapshot's directory may be opened as descriptor 0: it is a
// descriptor like any other, by a full path or one relative to the working directory.
TEST_F(NeedsNamespaceTest, WithStandardInputClosedTheSnapshotIsAnsweredAsEver) {
    android::base::unique_fd source(open(kSource.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(source.ok()) << kSource;
    for (const Args& args :
         {Args{"--device", kDevice, "users"}, Args{"--device", "examples/device", "users"},
          Args{"--device", kLegacy, "--log", "storage"}, Args{"--device", kDevice, "check"}}) {
        const ToolRun open = runTool(Start{.args = args, .cwd = source.get()});
        Args closing = {"-c", "exec \"$@\" <&-", "sh"};
        for (const std::string& arg : toolCommand(args)) closing.push_back(arg);
        const ToolRun closed =
                runTool(Start{.args = closing, .cwd = source.get(), .program = "/bin/sh"});
        EXPECT_EQ(open.status, closed.status) << describe(args);
        EXPECT_EQ(open.out, closed.out) << describe(args);
        EXPECT_EQ(open.err, closed.err) << describe(args);
    }
}

// Rows go through expectCall, so each one fixes the whole of standard output. A UID is turned into
// a user by dividing by 100000: 1310000 belongs to user 13, a persona, and 9510000 to user 95,
// which is none. Numbers may be decimal or hexadecimal, so 0xd is user 13 as well.
TEST_F(NeedsNamespaceTest, CallPrintsTheResultThenWhatWasFilledIn) {
    // The first argument of a scan is the capacity of its list. Of the five matches, capacity 2
    // gives 10 and 11, and capacity 0 gives a bare "ids:" without a trailing space. In
    // "10,32:11,48:12,4" the flags 32 and 48 contain bit 0x20 and 4 does not, so 10 and 11 remain.
    // The XML line read by readline has 56 characters and its newline, hence 57; a size of 10
    // cannot hold it and gives -1 with errno 22.
    for (const CallCase& c : {
                 CallCase{kDevice, {"getUserFlags", "13"}, "4144\n"},
                 CallCase{kDevice, {"getUserFlagsXml", "20"}, "4198416\n"},
                 CallCase{kDevice, {"getUserAttributes", "0xd"}, "268435584\n"},
                 CallCase{kDevice,
                          {"getUserXmlPath", "11"},
                          "0\npath: \"/data/system/users/11/11.xml\"\n"},
                 CallCase{kDevice, {"openUserInfo", "42"}, "-1\n"},
                 // The userinfo property selects by bit 0x20 alone: 95 too.
                 CallCase{kDevice, {"scanZelkPersonas", "8"}, "5\nids: 10 11 12 13 95\n"},
                 CallCase{kDevice, {"scanZelkPersonas", "2"}, "2\nids: 10 11\n"},
                 CallCase{kDevice, {"scanZelkPersonas", "0"}, "0\nids:\n"},
                 CallCase{kDevice, {"scanLegacyPersonas", "8"}, "4\nids: 10 11 12 13\n"},
                 CallCase{kDevice, {"scanZelkUsers", "8", "10,32:11,48:12,4"}, "2\nids: 10 11\n"},
                 CallCase{kDevice, {"getUserFlagsProp", "11", "10,32:11,48"}, "48\n"},
                 CallCase{kDevice, {"isPersona", "1310000"}, "1\n"},
                 CallCase{kDevice, {"isPersona", "9510000"}, "0\n"},
                 CallCase{kDevice, {"isManagedProfile", "20"}, "0\n"},
                 CallCase{kDevice, {"isZelkUser", "12"}, "1\n"},
                 CallCase{kDevice, {"isCLContainer", "20"}, "1\n"},
                 CallCase{kDevice, {"isPremiumContainer", "13"}, "1\n"},
                 CallCase{kDevice, {"isMorwickUser", "21"}, "1\n"},
                 CallCase{kDevice, {"isDeviceOwner", "0"}, "1\n"},
                 CallCase{kLegacy, {"isDeviceOwner", "0"}, "0\n"},
                 CallCase{kDevice, {"isPersonaSuperLocked", "11"}, "0\n"},
                 CallCase{kDevice, {"canUseExtSdcard", "1010000"}, "1\n"},
                 CallCase{kDevice, {"canUseExtSdcard", "1210000"}, "0\n"},
                 // The snapshot's mount table, not the host's.
                 CallCase{kDevice, {"isMountedPath", "/mnt/user/10/emulated"}, "1\n"},
                 CallCase{kDevice, {"isMountedPath", "/mnt/user/12/emulated"}, "0\n"},
                 // A snapshot without a table has an empty one: nothing of the host's shows.
                 CallCase{kLegacy, {"--log", "isMountedPath", "/"}, "0\n"},
                 CallCase{kLegacy, {"--log", "isMountedPath", "/proc"}, "0\n"},
                 CallCase{kDevice, {"isDirectory", "/data/system/users/13"}, "1\n"},
                 CallCase{kDevice,
                          {"readline", "/data/system/users/0/personalist.xml", "5120"},
                          "57\nline: \"<?xml version='1.0' encoding='utf-8' standalone='yes' "
                          "?>\\n\"\n"},
                 CallCase{kDevice,
                          {"readline", "/data/system/users/0/personalist.xml", "10"},
                          "-1\nerrno: 22 (Invalid argument)\n"},
                 CallCase{kLegacy, {"getUserFlags", "100"}, "48\n"},
                 CallCase{kLegacy, {"scanZelkPersonas", "8"}, "2\nids: 100 101\n"},
                 CallCase{kLegacy, {"isFBESupported"}, "0\n"},
                 CallCase{kLegacy, {"isSdcardfsEnabled"}, "1\n"},
                 // --log shows each line with its buffer and priority, after the outcome.
                 CallCase{kDevice,
                          {"--log", "getUserAttributes", "42"},
                          "0\nlog system error libvestro: \"Couldn't open the File - "
                          "/data/system/users/42.xml - No such file or directory\"\n"},
                 CallCase{kDevice,
                          {"--log", "isPersonaSuperLocked", "11"},
                          "0\nlog system error libvestro: \"Persona Super Locked: "
                          "SUPER_LOCKED\\n\"\n"},
                 CallCase{kLegacy,
                          {"scanLegacyPersonas", "1", "--log"},
                          "1\nids: 100\nlog system error libvestro: \"user id=: 100\\n\"\n"},
                 CallCase{kLegacy,
                          {"--log", "isOdeInProgress"},
                          "-1\nlog main debug libvestro: \"Normal Boot with ODE..\"\n"},
         }) {
        expectCall(c);
    }
}

TEST_F(NeedsNamespaceTest, AnOpenedDescriptorIsShownAsItsNumber) {
    for (const char* function : {"openUserInfo", "openPersonaInfo"}) {
        ToolRun run = runTool({"--device", kDevice, "call", function, "11"});
        EXPECT_EQ(0, run.status) << function;
        const std::string prefix = onSnapshot(kDevice, "X\n", kCallWidths, kCallHeading);
        ASSERT_TRUE(run.out.starts_with(prefix.substr(0, prefix.size() - 2))) << run.out;
        const std::string number = run.out.substr(prefix.size() - 2);
        EXPECT_TRUE(number.size() > 1 && number.back() == '\n' &&
                    number.find_first_not_of("0123456789") == number.size() - 1)
                << function << ": " << run.out;
    }
}

// vestro user ID on a device: its whole view of one user, and what the JSON of each kind holds.
struct UserCase {
    std::string device;
    std::string id;
    // 0 when the findings line is a dash, 1 when there is a finding, even if it is just a warning,
    // as for user 11 of the inconsistent device.
    int status;
    // Standard output after comparisonShownAsN, so a state that is not super-locked is written
    // with N in place of its number.
    std::string out;
    std::string err;
};

// A state other than the key's compares as the C library's strcmp gives it, which differs between
// builds: N stands for that number.
std::string comparisonShownAsN(std::string out) {
    // The two spaces are the padding up to the column where values begin, so the end of the label
    // is where the number starts.
    const std::string label = "isPersonaSuperLocked  ";
    const size_t at = out.find(label);
    // The text stays as it is when the line is absent or the state is super-locked. In the second
    // case the 0 is kept and compared literally, since equality gives 0 in every build. The note
    // is searched for from the label on, not from the start of the output.
    if (at == std::string::npos || out.find(" (not super-locked)", at) == std::string::npos) {
        return out;
    }
    // The number runs up to the next space. "isPersonaSuperLocked  -6 (not super-locked)" becomes
    // "isPersonaSuperLocked  N (not super-locked)": the note remains and is still compared.
    const size_t number = at + label.size();
    return out.replace(number, out.find(' ', number) - number, "N");
}

void expectUser(const UserCase& c) {
    const Args args = {"--device", c.device, "user", c.id};
    ToolRun run = runTool(args);
    EXPECT_EQ(c.status, run.status) << describe(args);
    EXPECT_EQ(onSnapshot(c.device, c.out, kUserWidths, kUserHeading), comparisonShownAsN(run.out))
            << describe(args);
    EXPECT_EQ(c.err, run.err) << describe(args);
}

TEST_F(NeedsNamespaceTest, UserShowsEverySourceOfOneUser) {
    const std::string& inconsistent = kInconsistent;
    for (const UserCase& c : {
                 // The device owner: no persona record file, storage in two places.
                 UserCase{kDevice, "0", 0, R"(user                  0
known from            record file, userinfo property
record file           "/data/system/users/0.xml"
getUserFlagsXml       0x00000c13
getUserAttributes     0x00000000
userinfo entry        "0,3091"
getUserFlags          0x00000c13 from the userinfo property
kinds                 device-owner
persona list          no
scanZelkPersonas      no
persona record file   "/data/system/users/0/0.xml" (missing)
isPersonaSuperLocked  0 (super-locked: no persona record file)
canUseExtSdcard       1 for UID 10000
storage               "/mnt/user/0/emulated"
                      "/mnt/pass_through/0/emulated"
findings              -
)",
                          ""},
                 // Without the property, getUserFlags reads the record file.
                 UserCase{kLegacy, "100", 0, R"(user                  100
known from            record file, persona list, scanZelkPersonas
record file           "/data/system/users/100.xml"
getUserFlagsXml       0x00000030 (PERSONA|0x00000010)
getUserAttributes     0x00000080 (EXT_SDCARD)
userinfo entry        - (the property is unset)
getUserFlags          0x00000030 (PERSONA|0x00000010) from the record file
kinds                 persona
persona list          yes
scanZelkPersonas      yes
persona record file   "/data/system/users/100/100.xml"
isPersonaSuperLocked  N (not super-locked)
canUseExtSdcard       1 for UID 10010000
storage               -
findings              -
)",
                          ""},
                 // Two sources disagree: the finding, and exit status 1 as check gives it.
                 UserCase{inconsistent, "11", 1, R"(user                  11
known from            record file, userinfo property, persona list, scanZelkPersonas
record file           "/data/system/users/11.xml"
getUserFlagsXml       0x00001020 (PERSONA|0x00001000)
getUserAttributes     0x00000080 (EXT_SDCARD)
userinfo entry        "11,4144"
getUserFlags          0x00001030 (PERSONA|0x00001010) from the userinfo property
kinds                 persona
persona list          yes
scanZelkPersonas      yes
persona record file   "/data/system/users/11/11.xml"
isPersonaSuperLocked  0 (super-locked)
canUseExtSdcard       1 for UID 1110000
storage               "/mnt/user/11/emulated"
findings              warning flags-disagree: getUserFlags answers 0x00001030 from the userinfo property, getUserFlagsXml 0x00001020 from the record file
)",
                          ""},
                 UserCase{inconsistent, "15", 1, R"(user                  15
known from            userinfo property, persona list, scanZelkPersonas
record file           "/data/system/users/15.xml" (missing)
getUserFlagsXml       -
getUserAttributes     -
userinfo entry        "15,4144"
getUserFlags          0x00001030 (PERSONA|0x00001010) from the userinfo property
kinds                 persona
persona list          yes
scanZelkPersonas      yes
persona record file   "/data/system/users/15/15.xml"
isPersonaSuperLocked  N (not super-locked)
canUseExtSdcard       1 for UID 1510000
storage               -
findings              error record-missing: listed in the userinfo property and the persona list but has no record file /data/system/users/15.xml
                      warning ext-sdcard-by-default: no record file /data/system/users/15.xml that the library can open: canUseExtSdcard grants the SD card by default
)",
                          ""},
                 // Known to no source, yet its storage is mounted.
                 UserCase{inconsistent, "30", 1, R"(user                  30
known from            -
record file           "/data/system/users/30.xml" (missing)
getUserFlagsXml       -
getUserAttributes     -
userinfo entry        - (the property is set, without this user)
getUserFlags          0x00000000 from the userinfo property
kinds                 -
persona list          no
scanZelkPersonas      no
persona record file   "/data/system/users/30/30.xml" (missing)
isPersonaSuperLocked  0 (super-locked: no persona record file)
canUseExtSdcard       1 for UID 3010000
storage               "/mnt/user/30/emulated"
findings              error storage-of-missing-user: mount point "/mnt/user/30/emulated" is storage of user 30, who has neither a record file nor an entry in the userinfo property
)",
                          "vestro: user 30 has no record file, no userinfo entry and no place in "
                          "the persona lists\n"},
         }) {
        expectUser(c);
    }
}

TEST_F(NeedsNamespaceTest, UserAsJsonGivesEachKindItsAnswers) {
    struct Case {
        std::string id;
        std::string members;  // a run of the JSON object's members, as written
    };
    for (const Case& c : {
                 Case{"0", R"("kinds": ["device-owner"], "personaList": false)"},
                 Case{"13", R"("getUserAttributes": 268435584, "userinfoEntry": "13,4144", )"
                            R"("getUserFlags": 4144, "flagsSource": "userinfo property", )"
                            R"("kinds": ["persona", "premium-container"], "personaList": true, )"
                            R"("scanZelkPersonas": true)"},
                 Case{"20", R"("getUserFlags": 4198416, "flagsSource": "userinfo property", )"
                            R"("kinds": ["cl-container"])"},
                 Case{"21", R"("kinds": ["morwick"])"},
                 // The persona bit, but never a persona: scanZelkPersonas lists it all the same.
                 Case{"95", R"("kinds": ["dual-app"], "personaList": false, )"
                            R"("scanZelkPersonas": true)"},
                 Case{"150", R"("kinds": ["sheltra"])"},
                 Case{"12", R"("personaRecordFileOpens": true, "isPersonaSuperLocked": )"},
                 Case{"12", R"(, "canUseExtSdcard": 0, "uid": 1210000, )"},
                 Case{"10", R"("storage": ["/mnt/user/10/emulated"], "findings": []})"},
         }) {
        const Args args = {"--device", kDevice, "user", c.id, "--json"};
        ToolRun run = runTool(args);
        EXPECT_EQ(0, run.status) << describe(args);
        EXPECT_NE(std::string::npos, run.out.find(c.members)) << describe(args) << "\n" << run.out;
        EXPECT_TRUE(run.out.starts_with("[\n  {\"snapshot\": \"" + kDevice + "\", \"id\": " + c.id +
                                        ", "))
                << run.out;
    }
}

TEST(ToolTest, UserTakesOneUserIdAsCallDoes) {
    const std::string kUserUsage =
            "usage: vestro [--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] "
            "user ID [--json[=lines]]\n";
    for (const auto& [args, err] : std::vector<std::pair<Args, std::string>>{
                 {{"user", "ten"},
                  "vestro: user: ID \"ten\" is not a number (decimal or 0x hex)\n" + kUserUsage},
                 {{"user", "2147483648"},
                  "vestro: user: ID \"2147483648\" is out of range (-2147483648 to 2147483647)\n" +
                          kUserUsage},
         }) {
        ToolRun run = runTool(args);
        EXPECT_EQ(2, run.status) << describe(args);
        EXPECT_EQ("", run.out) << describe(args);
        EXPECT_EQ(err, run.err) << describe(args);
    }
}

TEST_F(NeedsNamespaceTest, CallAsJsonGivesTheResultAndEachFilledInOutput) {
    for (const CallCase& c : {
                 CallCase{kDevice,
                          {"getUserFlags", "13"},
                          "{\"function\": \"getUserFlags\", \"result\": 4144}\n"},
                 CallCase{kDevice,
                          {"scanZelkPersonas", "0"},
                          "{\"function\": \"scanZelkPersonas\", \"result\": 0, \"ids\": []}\n"},
                 CallCase{kDevice,
                          {"getUserXmlPath", "11"},
                          "{\"function\": \"getUserXmlPath\", \"result\": 0, \"path\": "
                          "\"/data/system/users/11/11.xml\"}\n"},
                 CallCase{kDevice,
                          {"readline", "/data/system/users/0/personalist.xml", "10"},
                          "{\"function\": \"readline\", \"result\": -1, \"errno\": 22}\n"},
                 CallCase{kDevice,
                          {"readline", "/data/system/users/0/personalist.xml", "5120"},
                          "{\"function\": \"readline\", \"result\": 57, \"line\": \"<?xml "
                          "version='1.0' encoding='utf-8' standalone='yes' ?>\\u000a\"}\n"},
                 CallCase{"",
                          {"parse_mac", "u:r"},
                          "{\"function\": \"parse_mac\", \"result\": null, \"u\": \"u\", "
                          "\"object\": \"r\", \"context\": \"\", \"s\": \"\", \"category\": "
                          "\"\"}\n"},
                 CallCase{"",
                          {"parse_token", "<user flags=\"4\x01\" />", "flags="},
                          "{\"function\": \"parse_token\", \"result\": 0, \"token\": "
                          "\"4\\u0001\"}\n"},
         }) {
        CallCase json = c;
        json.args.insert(json.args.begin(), "--json");
        expectCall(json);
    }
    // With --log the log lines go to standard error, and the JSON stays whole.
    ToolRun run =
            runTool({"--device", kDevice, "--log", "--json", "call", "isPersonaSuperLocked", "11"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(onSnapshotJson(kDevice, "{\"function\": \"isPersonaSuperLocked\", \"result\": 0}\n"),
              run.out);
    EXPECT_EQ("log system error libvestro: \"Persona Super Locked: SUPER_LOCKED\\n\"\n", run.err);
}

// A help is an index to the manual page: one line an option, and the pointer to the page last.
void expectShortHelp(const std::string& help) {
    EXPECT_TRUE(help.ends_with("\n\nvestro(1) is the reference: man vestro.\n")) << help;
    std::istringstream lines(help.substr(help.find("\nOptions:\n") + 1));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ("Options:", line) << help;
    while (std::getline(lines, line) && !line.empty()) {
        EXPECT_TRUE(line.starts_with("  -")) << "an option's text runs on: " << line;
    }
}

TEST(ToolTest, EachCommandHasItsOwnHelpWhereverItIsAskedFor) {
    struct Case {
        const char* command;
        const char* options;  // in the usage line, before the command
    };
    for (auto [command, options] : {
                 Case{"users",
                      "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] "},
                 Case{"storage",
                      "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] "},
                 Case{"check",
                      "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] "},
                 Case{"user",
                      "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] "},
                 Case{"call",
                      "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] "},
                 Case{"snapshot", "[--device SRC] "},
                 Case{"diff", ""},
                 Case{"help", ""},
         }) {
        ToolRun help = runTool({"help", command});
        EXPECT_EQ(0, help.status) << command;
        EXPECT_EQ("", help.err) << command;
        EXPECT_TRUE(help.out.starts_with(std::string("usage: vestro ") + options + command))
                << help.out;
        expectShortHelp(help.out);
        // help --help is the overview, below.
        if (command == std::string("help")) continue;
        for (const Args& asked :
             {Args{command, "--help"}, Args{command, "-h"}, Args{"--json", "-h", command}}) {
            EXPECT_EQ(help.out, runTool(asked).out) << describe(asked);
        }
    }
    // The overview is help without a command, and a check has its entry.
    const std::string overview = runTool({"help"}).out;
    EXPECT_EQ(overview, runTool({"-h"}).out);
    EXPECT_EQ(overview, runTool({"--help"}).out);
    EXPECT_EQ(overview, runTool({"help", "--help"}).out);
    EXPECT_NE(overview, runTool({"help", "users"}).out);
    expectShortHelp(overview);
    EXPECT_EQ(
            "vestro check finds:\n"
            "  userinfo-full (warning)\n"
            "      the userinfo property is as long as the platform allows\n"
            "      JSON facts: property, length.\n"
            "\n"
            "vestro(1) is the reference: man vestro.\n",
            runTool({"help", "userinfo-full"}).out);
    // call's help lists every function, as the overview does.
    const std::string call = runTool({"call", "--help"}).out;
    EXPECT_NE(std::string::npos, call.find("\n  getUserFlags USER_ID\n")) << call;

    ToolRun unknown = runTool({"help", "frob"});
    EXPECT_EQ(2, unknown.status);
    EXPECT_EQ("", unknown.out);
    EXPECT_TRUE(unknown.err.starts_with(
            "vestro: no help on \"frob\": vestro help names the commands, vestro help check the "
            "checks, vestro help call the functions\n"))
            << unknown.err;
}

// Every function of call's list has a help of its own: its usage line and a line on its answer.
TEST(ToolTest, EachFunctionHasItsHelp) {
    const std::vector<std::string> functions =
            helpSection(runTool({"help", "call"}).out, "Functions:");
    ASSERT_FALSE(functions.empty());
    for (const std::string& entry : functions) {
        const std::string name = entry.substr(0, entry.find(' '));
        const ToolRun help = runTool({"help", name});
        EXPECT_EQ(0, help.status) << name;
        EXPECT_EQ("", help.err) << name;
        std::istringstream lines(help.out);
        std::string usage, summary, blank;
        std::getline(lines, usage);
        std::getline(lines, summary);
        std::getline(lines, blank);
        EXPECT_EQ("usage: vestro call " + entry, usage) << help.out;
        EXPECT_FALSE(summary.empty()) << help.out;
        EXPECT_LE(summary.size(), 80u) << help.out;
        EXPECT_EQ("", blank) << help.out;
        EXPECT_TRUE(help.out.ends_with("\n\nvestro(1) is the reference: man vestro.\n"))
                << help.out;
    }
    EXPECT_EQ(
            "usage: vestro call getUserFlags USER_ID\n"
            "the user's flags word, from the userinfo property when set, else the record file\n"
            "\n"
            "vestro(1) is the reference: man vestro.\n",
            runTool({"help", "getUserFlags"}).out);
}

// A message's hint ("vestro help call lists the functions") names a help that holds what it
// says: a section of that name.
TEST(ToolTest, EveryHintNamesTheHelpThatAnswersIt) {
    struct Case {
        Args args;
        size_t hints;  // how many the message gives
    };
    for (const Case& c : {
                 Case{{"frob"}, 1},
                 Case{{"call", "nosuch"}, 1},
                 Case{{"call"}, 1},
                 Case{{"help", "frob"}, 3},
                 Case{{"users", "-o", "frob"}, 1},
                 Case{{"diff", "a", "b", "--summary", "-o", "frob"}, 1},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(2, run.status) << describe(c.args);
        const std::regex hint("vestro help(?: ([a-z]+))?? (?:lists |names )?the ([a-z]+)");
        size_t found = 0;
        for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), hint);
             it != std::sregex_iterator(); ++it, ++found) {
            Args help = {"help"};
            if ((*it)[1].matched) help.push_back((*it)[1].str());
            std::string heading = (*it)[2].str() + ":";
            heading[0] = static_cast<char>(toupper(heading[0]));
            const ToolRun answer = runTool(help);
            EXPECT_EQ(0, answer.status) << describe(help);
            EXPECT_FALSE(helpSection(answer.out, heading).empty())
                    << describe(c.args) << ": " << it->str() << ", but " << describe(help)
                    << " has no " << heading << "\n"
                    << answer.out;
        }
        EXPECT_EQ(c.hints, found) << describe(c.args) << ": " << run.err;
    }
}

TEST(ToolTest, CallsThatNeedNoSnapshot) {
    for (const CallCase& c : {
                 CallCase{"", {"getUserId", "4294967295"}, "42949\n"},
                 CallCase{"", {"getUserId", "0x186a0"}, "1\n"},
                 CallCase{"", {"isDualAppUserId", "95"}, "1\n"},
                 CallCase{"", {"isSheltra", "161"}, "0\n"},
                 CallCase{"", {"isSecurePersona", "10"}, "0\n"},
                 CallCase{"", {"isManagedProfile", "-1"}, "0\n"},
                 CallCase{"",
                          {"parse_token", "<user flags=\"48\" />\n", "flags="},
                          "0\ntoken: \"48\"\n"},
                 CallCase{"", {"parse_token", "<user id=\"10\" />\n", "flags="}, "-1\n"},
                 CallCase{"",
                          {"parse_mac", "u:object_r:app_data_file:s0:c512,c768"},
                          "c512,c768\nu: \"u\"\nobject: \"object_r\"\ncontext: \"app_data_file\"\n"
                          "s: \"s0\"\ncategory: \"c512,c768\"\n"},
                 CallCase{
                         "",
                         {"parse_mac", "u:r"},
                         "null\nu: \"u\"\nobject: \"r\"\ncontext: \"\"\ns: \"\"\ncategory: \"\"\n"},
                 CallCase{"",
                          {"--log", "dump_mac", "pfx", "u", "object_r", "t", "s0", ""},
                          "56\nlog main error libvestro: "
                          "\"pfx :: mac {u:u object:object_r context:t s:s0 category:\"\n"},
                 // The user ID that the log line names is the call's first argument.
                 CallCase{"",
                          {"--log", "setCategory", "10", "/data/x"},
                          "-1\nlog system error libvestro: \"setCategory :: user_id(10)\\n\"\n"
                          "log system error libvestro: \"restoreCon :: failed in "
                          "selinux_android_restorecon for path: /data/x (rc = -1)\\n\"\n"},
                 CallCase{"",
                          {"--log", "restoreCon", "/storage/emulated/0"},
                          "0\nlog system error libvestro: \"restoreCon :: "
                          "selinux_android_restorecon "
                          "is skipped for sdcard path: /storage/emulated/0\\n\"\n"},
         }) {
        expectCall(c);
    }
}

TEST(ToolTest, BadCommandLinesGetAMessageAUsageLineAndStatus2AndCallNothing) {
    const std::string kUsage =
            "usage: vestro [--device DIR] [--log] COMMAND [ARG...] [--json] (vestro help lists "
            "the commands)\n";
    const std::string kCallUsage =
            "usage: vestro call FUNCTION [ARG...] (vestro help call lists the functions)\n";
    struct Case {
        Args args;
        std::string err;
    };
    for (const Case& c : {
                 Case{{}, "vestro: no command given\n" + kUsage},
                 Case{{"--frobnicate", "users"},
                      "vestro: unknown option \"--frobnicate\"\n" + kUsage},
                 Case{{"users", "10"},
                      "vestro: users takes no arguments\n"
                      "usage: vestro [--device DIR]... [--devices-from FILE] [--null] [--jobs N] "
                      "[--log] users [-n] [-o LIST] [--json[=lines]]\n"},
                 Case{{"check", "10"},
                      "vestro: check takes no arguments\n"
                      "usage: vestro [--device DIR]... [--devices-from FILE] [--null] [--jobs N] "
                      "[--log] check [--summary] [-n] [-o LIST] [--json[=lines]]\n"},
                 Case{{"help", "foo", "bar"},
                      "vestro: help takes at most one command, check or function\n"
                      "usage: vestro help [COMMAND | CHECK | FUNCTION]\n"},
                 Case{{"snapshot"},
                      "vestro: snapshot takes one directory, not 0\n"
                      "usage: vestro [--device SRC] snapshot DIR\n"},
                 Case{{"diff", kDevice},
                      "vestro: diff takes two snapshot directories, not 1\n"
                      "usage: vestro diff [-r] [--jobs N] A B [--summary] [-n] [-o LIST] "
                      "[--json[=lines]]\n"},
                 Case{{"call"}, "vestro: call needs the name of a function\n" + kCallUsage},
                 Case{{"call", "nosuch", "1"},
                      "vestro: libvestro has no function \"nosuch\"\n" + kCallUsage},
                 Case{{"call", "getUserFlags"},
                      "vestro: getUserFlags takes 1 argument, not 0\n"
                      "usage: vestro call getUserFlags USER_ID\n"},
                 Case{{"call", "getUserFlags", "10", "11"},
                      "vestro: getUserFlags takes 1 argument, not 2\n"
                      "usage: vestro call getUserFlags USER_ID\n"},
                 Case{{"call", "isOdeInProgress", "1"},
                      "vestro: isOdeInProgress takes 0 arguments, not 1\n"
                      "usage: vestro call isOdeInProgress\n"},
                 Case{{"call", "umount_sub_dirs"},
                      "vestro: umount_sub_dirs takes 1 argument, not 0\n"
                      "usage: vestro call umount_sub_dirs PREFIX\n"},
                 Case{{"call", "getUserFlags", "ten"},
                      "vestro: getUserFlags: USER_ID \"ten\" is not a number (decimal or 0x hex)\n"
                      "usage: vestro call getUserFlags USER_ID\n"},
                 Case{{"call", "getUserFlags", "2147483648"},
                      "vestro: getUserFlags: USER_ID \"2147483648\" is out of range "
                      "(-2147483648 to 2147483647)\n"
                      "usage: vestro call getUserFlags USER_ID\n"},
                 Case{{"call", "canUseExtSdcard", "-1"},
                      "vestro: canUseExtSdcard: UID \"-1\" is out of range (0 to 4294967295)\n"
                      "usage: vestro call canUseExtSdcard UID\n"},
                 Case{{"call", "scanZelkUsers", "70000", "10,32"},
                      "vestro: scanZelkUsers: CAPACITY \"70000\" is out of range (0 to 65536)\n"
                      "usage: vestro call scanZelkUsers CAPACITY LIST\n"},
                 Case{{"call", "readline", "/nonexistent", "5k"},
                      "vestro: readline: SIZE \"5k\" is not a number (decimal or 0x hex)\n"
                      "usage: vestro call readline FILE SIZE\n"},
                 // An argument is shown cut to its first and last 32 bytes, control bytes escaped.
                 Case{{"call", "dump_mac", "p", std::string(128, 'u'), "", "", "", ""},
                      "vestro: dump_mac: U \"" + std::string(32, 'u') + "..." +
                              std::string(32, 'u') +
                              "\" is too long (at most 127 bytes)\n"
                              "usage: vestro call dump_mac PREFIX U OBJECT CONTEXT S CATEGORY\n"},
                 Case{{"call", "getUserFlags", "1\x1b]0;owned\x07" + std::string(100000, '9')},
                      "vestro: getUserFlags: USER_ID \"1\\033]0;owned\\007" + std::string(21, '9') +
                              "..." + std::string(32, '9') +
                              "\" is not a number (decimal or 0x hex)\n"
                              "usage: vestro call getUserFlags USER_ID\n"},
                 Case{{"\x1b[2J\n"}, "vestro: unknown command \"\\033[2J\\n\"\n" + kUsage},
         }) {
        // With --log and a snapshot, anything called or set up would show on standard output.
        for (const Args& prefix : {Args{}, Args{"--device", kDevice, "--log"}}) {
            Args args = prefix;
            args.insert(args.end(), c.args.begin(), c.args.end());
            ToolRun run = runTool(args);
            EXPECT_EQ(2, run.status) << describe(args);
            EXPECT_EQ("", run.out) << describe(args);
            EXPECT_EQ(c.err, run.err) << describe(args);
        }
    }
}

// An option that the command does not take names the commands that do, from the tool's table.
TEST(ToolTest, AnOptionOfAnotherCommandIsRefused) {
    for (const auto& [args, err] : std::vector<std::pair<Args, std::string>>{
                 {{"--json", "snapshot", "new"},
                  "vestro: --json goes with users, storage, check, user, call and diff\n"
                  "usage: vestro [--device SRC] snapshot DIR\n"},
                 {{"--log", "diff", "a", "b"},
                  "vestro: --log goes with users, storage, check, user and call\n"
                  "usage: vestro diff [-r] [--jobs N] A B [--summary] [-n] [-o LIST] "
                  "[--json[=lines]]\n"},
                 {{"--device", kDevice, "diff", "a", "b"},
                  "vestro: --device goes with users, storage, check, user, call and snapshot\n"
                  "usage: vestro diff [-r] [--jobs N] A B [--summary] [-n] [-o LIST] "
                  "[--json[=lines]]\n"},
                 {{"--device", kDevice, "help"},
                  "vestro: --device goes with users, storage, check, user, call and snapshot\n"
                  "usage: vestro help [COMMAND | CHECK | FUNCTION]\n"},
         }) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(2, run.status) << describe(args);
        EXPECT_EQ("", run.out) << describe(args);
        EXPECT_EQ(err, run.err) << describe(args);
    }
}

TEST(ToolTest, AFileThatCannotBeOpenedCallsNothing) {
    ToolRun run = runTool({"--log", "call", "readline", "/nonexistent/file", "5120"});
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("vestro: readline FILE \"/nonexistent/file\": No such file or directory\n", run.err);
    // Quoted and escaped, as every argument a message shows.
    run = runTool({"call", "readline", "/nonexistent/\n\x1b[31m", "10"});
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("vestro: readline FILE \"/nonexistent/\\n\\033[31m\": No such file or directory\n",
              run.err);
}

// A host has no users directory and no property of a device: users lists no user, check and
// storage have nothing to answer from; each says so in one line and gives no error text of the
// directory's, and neither check nor storage reports success.
TEST(ToolTest, OnAHostWithNothingToReadEachCommandSaysSo) {
    ASSERT_NE(0, access("/data/system/users", F_OK)) << "this host has a users directory";
    const std::string noUser = "vestro: no user found (on a host, give --device DIR)\n";
    const std::string noDevice =
            "vestro: nothing of a device to read: no users directory, no property set (on a host, "
            "give --device DIR)\n";
    struct Case {
        Args args;
        int status;
        std::string err;
    };
    for (const Case& c : {
                 Case{{"users"}, 0, noUser},
                 Case{{"users", "--json"}, 0, noUser},
                 Case{{"check"}, 2, noUser},
                 Case{{"check", "--json"}, 2, noUser},
                 Case{{"check", "--summary"}, 2, noUser},
                 Case{{"storage"}, 2, noDevice},
                 Case{{"storage", "--json=lines"}, 2, noDevice},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(c.status, run.status) << describe(c.args);
        EXPECT_EQ(c.err, run.err) << describe(c.args);
        // Nothing that reads as an answer: an empty table, or an empty JSON array.
        EXPECT_EQ(c.args.size() > 1 && c.args[1] == "--json" && c.status == 0 ? "[]\n" : "",
                  run.out)
                << describe(c.args);
    }
}

// In the tool's child: a fresh root of its own, where the users directory is a regular file.
void makeTheUsersDirectoryAFile() {
    // Runs as the prepare step of runTool, before the tool takes over the child. The fresh root
    // keeps the file it creates out of the host's own /data.
    std::string why;
    if (!vestro::sandbox::enterFreshRoot(&why)) {
        // The reason travels through standard error into run.err, from where
        // runWhereTheUsersDirectoryIsAFile hands it to the test. stderr is unbuffered, so the text
        // is out before _exit, which flushes nothing.
        fprintf(stderr, "%s", why.c_str());
        // 125 is the status that runWhereTheUsersDirectoryIsAFile takes to mean that there is no
        // namespace. _exit ends the child at once, without the exit handlers it has copied from
        // the test process.
        _exit(125);
    }
    // mkdir makes a single level, so the fresh root must already have /data. The empty regular
    // file takes the place of the directory, and opening it as one fails with ENOTDIR.
    if (mkdir("/data/system", 0755) != 0 ||
        !android::base::WriteStringToFile("", "/data/system/users")) {
        // A different status from 125, so that a failure to set up the file makes the test fail
        // instead of skipping it.
        _exit(126);
    }
}

// Runs the tool where the users directory cannot be read.
ToolRun runWhereTheUsersDirectoryIsAFile(const Args& args, std::string* unavailable) {
    // unavailable is written to only when the child could not get its root, so the caller must
    // pass in an empty string to tell the two outcomes apart.
    ToolRun run = runTool(Start{.args = args, .prepare = makeTheUsersDirectoryAFile});
    if (run.status == 125) *unavailable = run.err;
    return run;
}

// A users directory that is there but cannot be read is worth its reason.
TEST(ToolTest, AUsersDirectoryThatCannotBeReadGivesItsReason) {
    for (const auto& [command, status] : {std::pair{"users", 0}, std::pair{"check", 2}}) {
        std::string unavailable;
        const ToolRun run = runWhereTheUsersDirectoryIsAFile({command}, &unavailable);
        if (!unavailable.empty()) GTEST_SKIP() << "no private mount namespace: " << unavailable;
        EXPECT_EQ(status, run.status) << command;
        EXPECT_EQ(
                "vestro: /data/system/users: Not a directory\n"
                "vestro: no user found (on a host, give --device DIR)\n",
                run.err)
                << command;
    }
}

TEST(ToolTest, ADirectoryThatIsNoSnapshotIsRefusedInOneLine) {
    const std::string kUsersHeading = "ID  FLAGS  ATTRIBUTES  KINDS  SUPER-LOCKED  EXT-SDCARD";
    ToolRun run = runTool({"--device", "/nonexistent", "users"});
    EXPECT_EQ(2, run.status);
    // Named as given, after the option that gave it.
    EXPECT_EQ(refusedRow("/nonexistent", kUsersHeading,
                         "--device \"/nonexistent\": No such file or directory", kUsersWidths),
              run.out);
    EXPECT_EQ("vestro: --device \"/nonexistent\": No such file or directory\n", run.err);

    const std::string why = "--device \"" + kSource +
                            "/examples\" is no device snapshot: no directory data/system/users: No "
                            "such file or directory";
    run = runTool({"--device", kSource + "/examples", "users"});
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(refusedRow(kSource + "/examples", kUsersHeading, why, kUsersWidths), run.out);
    EXPECT_EQ("vestro: " + why + "\n", run.err);
}

// A message names a path as the command line gave it (relative, with its trailing slash), after the
// option or argument that gave it; the snapshot's entries from there.
TEST_F(NeedsNamespaceTest, MessagesNamePathsAsGivenAndTheOptionThatGaveThem) {
    struct Case {
        Args args;
        std::string err;
    };
    for (const Case& c : {
                 Case{{"--device", "examples", "users"},
                      "vestro: --device \"examples\" is no device snapshot: no directory "
                      "data/system/users: No such file or directory\n"},
                 Case{{"--device", "examples/", "check"},
                      "vestro: --device \"examples/\" is no device snapshot: no directory "
                      "data/system/users: No such file or directory\n"},
                 Case{{"--device", "examples/none", "storage"},
                      "vestro: --device \"examples/none\": No such file or directory\n"},
                 Case{{"--device", "./examples/device/data", "users"},
                      "vestro: --device \"./examples/device/data\" is no device snapshot: no "
                      "directory data/system/users: No such file or directory\n"},
                 Case{{"diff", "examples/device", "examples/none"},
                      "vestro: diff \"examples/none\": No such file or directory\n"},
                 Case{{"--device", "examples/device", "snapshot", "examples/device-legacy"},
                      "vestro: snapshot DIR \"examples/device-legacy\" is not empty; a snapshot "
                      "goes to a new or empty directory\n"},
                 Case{{"--device", "examples/device", "call", "readline", "etc/hostname", "9"},
                      "vestro: readline FILE \"etc/hostname\": No such file or directory (read "
                      "inside the snapshot)\n"},
                 Case{{"snapshot", "examples/none/copy"},
                      "vestro: snapshot DIR \"examples/none/copy\": examples/none: No such file or "
                      "directory\n"},
                 Case{{"diff", "-r", "examples/none", "examples"},
                      "vestro: diff -r \"examples/none\": No such file or directory\n"},
                 Case{{"call", "readline", "examples/none", "9"},
                      "vestro: readline FILE \"examples/none\": No such file or directory\n"},
         }) {
        android::base::unique_fd source(open(kSource.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(source.ok());
        const ToolRun run = runTool(Start{.args = c.args, .cwd = source.get()});
        EXPECT_EQ(2, run.status) << describe(c.args);
        EXPECT_EQ(c.err, run.err) << describe(c.args);
    }
}

TEST(ToolTest, WithoutTheRightToANamespaceSaysSoInOneLine) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to take the right away";
    }
    // Root without CAP_SYS_ADMIN may not make a mount namespace.
    Args setpriv = {"--bounding-set", "-sys_admin"};
    for (const std::string& arg : toolCommand({"--device", kDevice, "users"}))
        setpriv.push_back(arg);
    ToolRun run = runTool(Start{.args = setpriv, .program = "/usr/bin/setpriv"});
    const std::string why =
            "--device needs a private mount namespace, which this process may not have "
            "(unshare(CLONE_NEWNS): Operation not permitted)";
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(refusedRow(kDevice, "ID  FLAGS  ATTRIBUTES  KINDS  SUPER-LOCKED  EXT-SDCARD", why,
                         kUsersWidths),
              run.out);
    EXPECT_EQ("vestro: " + why + "\n", run.err);
}

TEST(ToolTest, AnAnswerThatCannotBeWrittenFails) {
    // A line of 10,000 bytes outgrows standard output's buffer: a write fails before the end, and
    // the flush at the end has nothing left to write. The other answers fit the buffer: the flush
    // at the end is the write that fails.
    TemporaryFile longLine;
    ASSERT_TRUE(android::base::WriteStringToFd(std::string(10000, 'x') + "\n", longLine.fd));
    const Args readLongLine = {"call", "readline", longLine.path, "20000"};
    expectOutputCases({
            {Output::kFull, readLongLine, 2, kFullDisk},
            {Output::kClosedPipe, readLongLine, kKilledBySigpipe, ""},
            {Output::kClosedPipeSigpipeIgnored, readLongLine, 2, ""},
            {Output::kFull, {"help"}, 2, kFullDisk},
            {Output::kFull, {"--version"}, 2, kFullDisk},
            {Output::kFull, {"call", "getUserId", "100000"}, 2, kFullDisk},
            {Output::kClosedPipe, {"help"}, kKilledBySigpipe, ""},
            {Output::kClosedPipeSigpipeIgnored, {"help"}, 2, ""},
    });
}

TEST(ToolTest, VersionIsTheProjectsInBothBuildsAndHelpShowsIt) {
    ToolRun run = runTool({"--version"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("vestro " VESTRO_VERSION "\n", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(run.out, runTool({"users", "--version"}).out);
    EXPECT_EQ(run.out, runTool({"-V"}).out);

    run = runTool({"help"});
    EXPECT_NE(std::string::npos, run.out.find("\nvestro " VESTRO_VERSION ": ")) << run.out;

    std::ifstream blueprint(kSource + "/Android.bp");
    std::stringstream content;
    content << blueprint.rdbuf();
    EXPECT_NE(std::string::npos,
              content.str().find(R"("-DVESTRO_VERSION=\")" VESTRO_VERSION R"(\"")"))
            << "Android.bp builds the tool with another version";
}

// Splits at newlines and drops them. A newline at the end adds no empty line, a last line without
// one is still returned, and an empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A C identifier. (<regex> would do, but g++ 12 warns inside it under the sanitizers.)
bool isName(const std::string& text) {
    // The cast, and the unsigned parameter of the lambda, matter for bytes above 127: a negative
    // char is not a valid argument for isdigit or isalnum. The check for an empty text comes first
    // because text[0] is read next.
    return !text.empty() && !isdigit(static_cast<unsigned char>(text[0])) &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return isalnum(c) || c == '_'; });
}

TEST(ToolTest, HelpListsEveryExportedFunction) {
    std::ifstream map(kSource + "/src/libvestro.map.txt");
    std::stringstream content;
    content << map.rdbuf();
    std::set<std::string> exported;
    std::string text = content.str();
    // The part of the linker's version script between the two labels names what the library
    // exports. If "global:" is missing, substr throws and the test fails.
    std::string globals =
            text.substr(text.find("global:"), text.find("local:") - text.find("global:"));
    for (std::string line : lines(globals)) {
        // Takes off the indentation. On a line of blanks alone the search gives npos, and the
        // erase empties the line.
        line.erase(0, line.find_first_not_of(" \t"));
        // Keeps entries that are a plain name and a semicolon. Comments, patterns with an asterisk
        // and lines with other text fail isName or have no semicolon, and are left out.
        if (line.ends_with(';') && isName(line.substr(0, line.size() - 1))) {
            exported.insert(line.substr(0, line.size() - 1));
        }
    }
    // Without this, a script that yielded no names could agree with a help text that yielded none
    // either.
    ASSERT_FALSE(exported.empty());

    ToolRun run = runTool({"help", "call"});
    EXPECT_EQ(0, run.status);
    ASSERT_NE(std::string::npos, run.out.find("\nFunctions:\n")) << run.out;
    // The section is cut out from its heading up to the next blank line, or to the end if there is
    // none. The added 1 steps over the newline that the search includes to match a whole line.
    std::string listed = run.out.substr(run.out.find("\nFunctions:\n") + 1);
    listed = listed.substr(0, listed.find("\n\n"));
    std::set<std::string> functions;
    for (const std::string& line : lines(listed)) {
        // Entries are indented by two spaces; this passes over the heading.
        if (!line.starts_with("  ")) continue;
        // The name ends at the first space or bracket: in "  getUserFlags USER_ID" that is index
        // 14, which leaves 12 characters from index 2. For a function without arguments the search
        // gives npos and the rest of the line is taken. A line indented more deeply has a space at
        // index 2, gives an empty name and is dropped by isName.
        const std::string name = line.substr(2, line.find_first_of(" (", 2) - 2);
        if (isName(name)) functions.insert(name);
    }
    // Sets are compared, so the order of the list does not matter, and the check works both ways:
    // an exported function missing from the help fails, as does a listed one that the library does
    // not export.
    EXPECT_EQ(exported, functions);
}

}  // namespace
