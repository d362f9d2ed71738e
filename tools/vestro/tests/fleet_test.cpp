// SPDX-License-Identifier: Apache-2.0
// Many snapshots in one run: each named in every row and record, in the order given whatever order
// their children end in, a refused one a row of its own while the run goes on, the snapshots named
// by --device, by a list and by a NUL-separated list alike, the exit status of every command line,
// and check's summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_shape.h"
#include "needs_namespace.h"
#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

class FleetTest : public NeedsNamespaceTest {};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Args withDevices(const std::vector<std::string>& devices, const Args& command) {
    Args args;
    for (const std::string& device : devices) {
        args.push_back("--device");
        args.push_back(device);
    }
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// The JSON lines of a run on each snapshot alone, one after the other: what shards concatenate.
std::string concatenated(const std::vector<std::string>& devices, const Args& command) {
    std::string lines;
    for (const std::string& device : devices) lines += runTool(withDevices({device}, command)).out;
    return lines;
}

const std::string kMissing = "/nonexistent/snapshot";
const std::string kMissingWhy = "--device \"" + kMissing + "\": No such file or directory";

TEST_F(FleetTest, ARefusedSnapshotIsARowOfItsOwnAndTheRunGoesOn) {
    const std::vector<std::string> devices = {kDevice, kMissing, kLegacy, kInconsistent};
    for (const char* command : {"users", "check", "storage"}) {
        SCOPED_TRACE(command);
        // JSON lines: a record a line, each snapshot's as a run on it alone gives them.
        ToolRun lines = runTool(withDevices(devices, {command, "--json=lines"}));
        EXPECT_EQ(2, lines.status);
        EXPECT_EQ("vestro: " + kMissingWhy + "\n", lines.err);
        std::string expected = concatenated({kDevice}, {command, "--json=lines"}) +
                               refusedRecord(kMissing, kMissingWhy) + "\n" +
                               concatenated({kLegacy, kInconsistent}, {command, "--json=lines"});
        EXPECT_EQ(expected, lines.out);

        // The array holds the same records.
        ToolRun array = runTool(withDevices(devices, {command, "--json"}));
        EXPECT_EQ(2, array.status);
        EXPECT_EQ(lines.err, array.err);
        std::string records;
        for (std::string line : linesOf(array.out)) {
            if (line == "[" || line == "]") continue;
            if (line.ends_with(",")) line.pop_back();
            ASSERT_TRUE(line.starts_with("  {")) << line;
            records += line.substr(2) + "\n";
        }
        EXPECT_EQ(lines.out, records);

        // The table: one heading, then each snapshot's rows under the widest name.
        ToolRun table = runTool(withDevices(devices, {command}));
        EXPECT_EQ(2, table.status);
        EXPECT_EQ(lines.err, table.err);
        const std::vector<std::string> rows = linesOf(table.out);
        ASSERT_FALSE(rows.empty());
        const size_t width = ("\"" + kInconsistent + "\"").size() + 2;
        EXPECT_TRUE(rows[0].starts_with("SNAPSHOT" + std::string(width - 8, ' '))) << rows[0];
        std::vector<std::string> expectedRows;
        for (const std::string& device : devices) {
            const std::string name = "\"" + device + "\"";
            const std::string padded = name + std::string(width - name.size(), ' ');
            if (device == kMissing) {
                expectedRows.push_back(padded + "error: " + kMissingWhy);
                continue;
            }
            // The snapshot's own rows, from a run on it alone, its name widened to the longest.
            const std::vector<std::string> alone =
                    linesOf(runTool({"--device", device, command}).out);
            for (size_t i = 1; i < alone.size(); ++i) {
                expectedRows.push_back(padded + alone[i].substr(name.size() + 2));
            }
        }
        EXPECT_EQ(expectedRows, std::vector<std::string>(rows.begin() + 1, rows.end()));
    }
}

TEST_F(FleetTest, EveryRecordOfJsonLinesIsWholeAndNamesItsSnapshot) {
    const std::vector<std::string> devices = {kInconsistent, kDevice};
    for (const Args& command : {Args{"users"}, Args{"check"}, Args{"storage"}, Args{"user", "11"},
                                Args{"call", "getUserFlags", "11"}}) {
        Args args = withDevices(devices, command);
        args.push_back("--json=lines");
        const ToolRun run = runTool(args);
        const std::vector<std::string> lines = linesOf(run.out);
        ASSERT_FALSE(lines.empty()) << describe(args);
        size_t at = 0;
        for (const std::string& line : lines) {
            // In the order given: never back to an earlier snapshot.
            while (at < devices.size() && !line.starts_with(recordStart(devices[at]))) ++at;
            ASSERT_LT(at, devices.size()) << describe(args) << ": " << line;
            EXPECT_TRUE(line.ends_with("}")) << line;
        }
        // Each a record of its own: no bracket, no comma between them.
        EXPECT_FALSE(run.out.starts_with("[")) << run.out;
        EXPECT_EQ(std::string::npos, run.out.find("},\n")) << run.out;
    }
}

// The children that take longest are the first ones: the output keeps the order given.
TEST_F(FleetTest, TheOrderGivenHoldsWhenLaterSnapshotsEndFirst) {
    SnapshotWriter scratch;
    ASSERT_FALSE(scratch.dir().empty());
    constexpr int kSnapshots = 40;
    std::vector<std::string> devices;
    for (int i = 0; i < kSnapshots; ++i) {
        const std::string name = "snap" + std::to_string(i);
        // The earlier the snapshot, the more users the library is asked about.
        Files files = {{name + "/properties", ""}, {name + "/proc/mounts", ""}};
        for (int user = 0; user < (kSnapshots - i) * 25; ++user) {
            files.push_back({name + "/data/system/users/" + std::to_string(user) + ".xml",
                             "<user flags=\"16\" />\n"});
        }
        ASSERT_TRUE(scratch.write(files));
        devices.push_back(scratch.path(name));
    }
    Args args = {"--jobs", "8"};
    const Args devicesArgs = withDevices(devices, {"users", "--json=lines"});
    args.insert(args.end(), devicesArgs.begin(), devicesArgs.end());
    const ToolRun parallel = runTool(args);
    EXPECT_EQ(0, parallel.status) << parallel.err;
    EXPECT_EQ(concatenated(devices, {"users", "--json=lines"}), parallel.out);
}

TEST_F(FleetTest, AListNamesTheSnapshotsAsDeviceDoes) {
    const ToolRun expected = runTool(
            {"--device", kDevice, "--device", kLegacy, "--device", kDevice, "storage", "--json"});
    ASSERT_EQ(0, expected.status) << expected.err;
    // --device given twice is two snapshots, not the last one.
    EXPECT_EQ(3u, static_cast<size_t>(std::count(expected.out.begin(), expected.out.end(), '{')));
    SnapshotWriter scratch;
    ASSERT_TRUE(scratch.write({{"list", kDevice + "\n\n" + kLegacy + "\n"}}));
    struct Case {
        const char* name;
        Args args;
        std::string input;
    };
    for (const Case& c : {
                 Case{"a file", {"--device", kDevice, "--devices-from", scratch.path("list")}, ""},
                 Case{"standard input",
                      {"--devices-from", "-"},
                      kDevice + "\n" + kLegacy + "\n" + kDevice},
                 Case{"NUL-separated",
                      {"--devices-from=-", "--null"},
                      kDevice + '\0' + kLegacy + '\0' + kDevice + '\0'},
         }) {
        Args args = c.args;
        args.insert(args.end(), {"storage", "--json"});
        const ToolRun run = runTool(Start{.args = args, .input = c.input});
        EXPECT_EQ(0, run.status) << c.name << ": " << run.err;
        // The file's list is after the --device given, as its order is.
        if (std::string(c.name) == "a file") {
            EXPECT_EQ(runTool({"--device", kDevice, "--device", kDevice, "--device", kLegacy,
                               "storage", "--json"})
                              .out,
                      run.out)
                    << c.name;
        } else {
            EXPECT_EQ(expected.out, run.out) << c.name;
        }
        EXPECT_EQ("", run.err) << c.name;
    }
    // A list that cannot be read is trouble, said in one line.
    const ToolRun missing = runTool({"--devices-from", "/nonexistent/list", "users"});
    EXPECT_EQ(2, missing.status);
    EXPECT_EQ("", missing.out);
    EXPECT_EQ("vestro: --devices-from \"/nonexistent/list\": No such file or directory\n",
              missing.err);
}

TEST_F(FleetTest, EachCommandLineExitsWithItsStatus) {
    SnapshotWriter scratch;
    ASSERT_TRUE(scratch.write({{"file", ""}}));
    struct Case {
        Args args;
        int status;
    };
    for (const Case& c : {
                 // 0: nothing found.
                 Case{{"--device", kDevice, "users"}, 0},
                 Case{{"--device", kDevice, "storage"}, 0},
                 Case{{"--device", kDevice, "check"}, 0},
                 Case{{"--device", kDevice, "user", "11"}, 0},
                 Case{{"--device", kDevice, "call", "getUserFlags", "999"}, 0},
                 Case{{"--device", kDevice, "call", "isPersona", "1"}, 0},
                 Case{{"diff", kDevice, kDevice}, 0},
                 Case{{"--device", kDevice, "--device", kLegacy, "check", "--summary"}, 0},
                 // 1: something found.
                 Case{{"--device", kInconsistent, "check"}, 1},
                 Case{{"--device", kInconsistent, "user", "11"}, 1},
                 Case{{"--device", kDevice, "user", "999"}, 1},
                 Case{{"diff", kDevice, kInconsistent}, 1},
                 Case{{"--device", kDevice, "--device", kInconsistent, "check"}, 1},
                 Case{{"--device", kInconsistent, "check", "--summary"}, 1},
                 // 2: trouble, the highest over many snapshots.
                 Case{{"users", "10"}, 2},
                 Case{{"--jobs", "0", "users"}, 2},
                 Case{{"--device", kMissing, "users"}, 2},
                 Case{{"--device", kInconsistent, "--device", kMissing, "check"}, 2},
                 Case{{"--device", kMissing, "--device", kDevice, "user", "999"}, 2},
                 Case{{"--device", kMissing, "storage", "--json=lines"}, 2},
                 Case{{"--device", kDevice, "--device", kMissing, "check", "--summary"}, 2},
                 Case{{"--device", kDevice, "call", "readline", "/nonexistent/file", "10"}, 2},
                 Case{{"--devices-from", "/nonexistent/list", "check"}, 2},
                 Case{{"diff", kDevice, kMissing}, 2},
                 Case{{"--device", kDevice, "snapshot", scratch.path("file")}, 2},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(c.status, run.status) << describe(c.args) << ": " << run.err;
    }
}

TEST_F(FleetTest, TheSummaryCountsTheFindingsAndTheSnapshotsOfEachCheck) {
    const Args args = {"--device", kDevice,  "--device", kInconsistent,
                       "--device", kMissing, "check",    "--summary"};
    ToolRun run = runTool(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("vestro: " + kMissingWhy + "\n", run.err);
    EXPECT_EQ(
            "CHECK                     FINDINGS  SNAPSHOTS\n"
            "dual-app-persona-bit      2         2\n"
            "ext-sdcard-by-default     1         1\n"
            "flags-disagree            1         1\n"
            "persona-record-missing    1         1\n"
            "persona-sources-disagree  2         1\n"
            "persona-state-missing     1         1\n"
            "record-missing            1         1\n"
            "record-unlisted           2         1\n"
            "storage-of-missing-user   2         1\n"
            "userinfo-full             1         1\n",
            run.out);
    Args json = args;
    json.push_back("--json=lines");
    run = runTool(json);
    EXPECT_EQ(2, run.status);
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(10u, lines.size());
    EXPECT_EQ("{\"check\": \"dual-app-persona-bit\", \"findings\": 2, \"snapshots\": 2}", lines[0]);
    EXPECT_EQ("{\"check\": \"record-unlisted\", \"findings\": 2, \"snapshots\": 1}", lines[7]);
    // Nothing found on either: nothing to count.
    run = runTool({"--device", kLegacy, "--device", kLegacy, "check", "--summary", "--json"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("[]\n", run.out);
}

}  // namespace
