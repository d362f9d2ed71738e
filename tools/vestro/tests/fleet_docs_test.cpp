// SPDX-License-Identifier: Apache-2.0
// The questions that docs/fleet.md answers, run exactly as the page shows them (its blocks are read
// from the page, so that the page cannot drift from the tool) on a fleet that the test makes, and
// their answers held to the edits that made the fleet.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fleet_maker.h"
#include "needs_namespace.h"
#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

constexpr size_t kFleetSize = 12;
constexpr char kShell[] = "/bin/bash";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The bodies of the first count sh blocks after the heading in the page, fewer where it has fewer.
std::vector<std::string> blocksAfter(const std::string& heading, size_t count) {
    std::ifstream file(kSource + "/docs/fleet.md");
    std::vector<std::string> blocks;
    bool found = false, inside = false;
    for (std::string line; std::getline(file, line) && (inside || blocks.size() < count);) {
        if (!found) {
            found = line == heading;
        } else if (!inside) {
            inside = line == "```sh";
            if (inside) blocks.emplace_back();
        } else if (line == "```") {
            inside = false;
        } else {
            blocks.back() += line + "\n";
        }
    }
    return blocks;
}

// A word of the shell that stands for text.
std::string quoted(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The fleet, and the page's commands run in it as a reader runs them, with the built tool as
// vestro.
class FleetDocsTest : public NeedsNamespaceTest {
protected:
    void SetUp() override {
        NeedsNamespaceTest::SetUp();
        if (IsSkipped()) return;
        devices_ = writeFleet(writer_, "", kFleetSize);
        ASSERT_EQ(kFleetSize, devices_.size()) << "cannot write the fleet in " << writer_.dir();
        dir_ = open(writer_.dir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const std::vector<std::string> list = blocksAfter("## A fleet in one run", 1);
        ASSERT_EQ(1u, list.size()) << "docs/fleet.md shows no fleet list";
        const ToolRun made = shell(list[0]);
        ASSERT_EQ(0, made.status) << list[0] << made.err;
    }
    void TearDown() override {
        if (dir_ >= 0) close(dir_);
    }

    ToolRun shell(const std::string& script) const {
        std::string tool;
        for (const std::string& word : toolCommand({})) tool += quoted(word) + " ";
        return runTool(Start{.args = {"-c", "vestro() { " + tool + "\"$@\"; }\n" + script},
                             .cwd = dir_,
                             .program = kShell});
    }

    // The page's block, run: its output, each line of it.
    std::vector<std::string> answer(const std::string& block, int expectedStatus = 0) const {
        const ToolRun run = shell(block);
        EXPECT_EQ(expectedStatus, run.status) << block;
        EXPECT_EQ("", run.err) << block;
        return linesOf(run.out);
    }

    // The devices whose edit is one of edits, in name order.
    std::vector<FleetDevice> editedBy(std::set<FleetEdit> edits) const {
        std::vector<FleetDevice> edited;
        std::copy_if(devices_.begin(), devices_.end(), std::back_inserter(edited),
                     [&](const FleetDevice& device) { return edits.contains(device.edit); });
        return edited;
    }

    SnapshotWriter writer_;
    std::vector<FleetDevice> devices_;
    int dir_ = -1;
};

TEST_F(FleetDocsTest, InconsistentPersonaStateNamesTheDevicesWhosePersonaLostItsState) {
    const std::vector<std::string> blocks =
            blocksAfter("### Which devices have an inconsistent persona state", 1);
    ASSERT_EQ(1u, blocks.size());
    std::vector<std::string> expected;
    for (const FleetDevice& device : editedBy({FleetEdit::kPersonaState})) {
        expected.push_back("after/" + device.name);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, answer(blocks[0]));
}

TEST_F(FleetDocsTest, UsersThatChangedAreThoseAddedRemovedOrChangedOnEachDevice) {
    const std::vector<std::string> blocks =
            blocksAfter("### Which users changed between before and after, on each device", 1);
    ASSERT_EQ(1u, blocks.size());
    // A persona's lost state and a mount line change findings only, no user's answers.
    std::vector<std::string> expected;
    for (const FleetDevice& device :
         editedBy({FleetEdit::kFlags, FleetEdit::kPersonaAdded, FleetEdit::kPersonaRemoved})) {
        expected.push_back(device.name + ": " + std::to_string(device.user));
    }
    EXPECT_EQ(expected, answer(blocks[0]));
}

TEST_F(FleetDocsTest, FindingsByKindCountEachCheckAndItsSnapshotsAlikeBothWays) {
    const std::vector<std::string> blocks =
            blocksAfter("### The findings by kind across the fleet", 2);
    ASSERT_EQ(2u, blocks.size());
    // Each edited device has one finding of its check; the example device's dual-app ID 95 is
    // flagged on every device.
    using Row = std::tuple<std::string, size_t, size_t>;
    const size_t lostStates = editedBy({FleetEdit::kPersonaState}).size();
    const size_t mountLines = editedBy({FleetEdit::kMountLine}).size();
    const std::set<Row> expected = {{"dual-app-persona-bit", kFleetSize, kFleetSize},
                                    {"persona-state-missing", lostStates, lostStates},
                                    {"storage-of-missing-user", mountLines, mountLines}};
    // The summary's table under its heading, and the jq's lines, each a row of three words.
    const std::vector<std::string> summary = answer(blocks[0], 1);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ((std::vector<std::string>{"CHECK", "FINDINGS", "SNAPSHOTS"}), wordsOf(summary[0]));
    for (const auto& lines :
         {std::vector<std::string>(summary.begin() + 1, summary.end()), answer(blocks[1])}) {
        std::set<Row> rows;
        for (const std::string& line : lines) {
            std::istringstream words(line);
            Row row;
            words >> std::get<0>(row) >> std::get<1>(row) >> std::get<2>(row);
            rows.insert(row);
        }
        EXPECT_EQ(expected, rows);
    }
}

// The shards that the page splits the list into, each run as the page runs its first, give in
// their order the lines of one run over the whole fleet, and the page's jq reads them as it reads
// one run's.
TEST_F(FleetDocsTest, ShardsConcatenateIntoTheWholeFleetsLines) {
    const std::vector<std::string> blocks = blocksAfter("## A fleet too large for one machine", 1);
    ASSERT_EQ(1u, blocks.size());
    std::map<std::string, std::string> steps;
    for (const std::string& line : linesOf(blocks[0])) {
        const std::string command = line.substr(0, line.find("  #"));
        for (const char* step : {"split ", "vestro --devices-from shard-00 ", "cat "}) {
            if (command.starts_with(step)) steps[step] = command;
        }
    }
    ASSERT_EQ(3u, steps.size()) << blocks[0];
    std::string each = steps["vestro --devices-from shard-00 "];
    for (size_t at; (at = each.find("shard-00")) != std::string::npos;) {
        each.replace(at, 8, "$shard");
    }
    const ToolRun shards = shell(steps["split "] + "\nfor shard in shard-0?; do " + each +
                                 "; done\ncat shard-0*.jsonl\n");
    const ToolRun fleet = shell("vestro --devices-from fleet.txt check --json=lines\n");
    EXPECT_EQ(1, fleet.status);
    EXPECT_EQ(0, shards.status) << shards.err;
    EXPECT_EQ(4u, linesOf(shell("ls shard-0?.jsonl").out).size());
    EXPECT_FALSE(fleet.out.empty());
    EXPECT_EQ(fleet.out, shards.out);
    EXPECT_EQ(answer(blocksAfter("### Which devices have an inconsistent persona state", 1)[0]),
              answer(steps["cat "]));
}

}  // namespace
