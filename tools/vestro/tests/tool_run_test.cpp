// SPDX-License-Identifier: Apache-2.0
// The harness that starts the tool for its tests and benchmarks: what it says of a run is the
// run's own. Built where programs run without an emulator, whose peak would be its own.

#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "tool_run.h"

namespace vestro::tool_run {
namespace {

// More than the tool takes many times over, resident in this process while the tool runs.
constexpr size_t kHeldBytes = 64 << 20;
constexpr long kMostKiB = 32 << 10;

long peakWhileHolding(const Start& start) {
    std::vector<char> held(kHeldBytes, 1);
    const ToolRun run = runTool(start);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(1, held.back());
    return run.peakKiB;
}

TEST(ToolRun, PeakIsTheToolsOwnNotTheTests) {
    const long peak = peakWhileHolding(Start{.args = {"-V"}});
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kMostKiB);
}

// Started from a copy of this process, with its user changed.
TEST(ToolRun, PeakAsNobodyIsItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the tool as nobody";
    const long peak = peakWhileHolding(Start{.args = {"-V"}, .unprivileged = true});
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kMostKiB);
}

// The program's own peak leaves out a child's, which the peak of the run holds.
TEST(ToolRun, OwnPeakLeavesOutTheChildren) {
    constexpr long kChildKiB = 40000000 / 1024;
    const ToolRun run = runTool(
            Start{.args = {"-c", "sh -c 'x=$(head -c 40000000 /dev/zero | tr \"\\0\" a)'; true"},
                  .program = "/bin/sh",
                  .ownPeak = true});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_GT(run.peakKiB, kChildKiB);
    EXPECT_GT(run.ownPeakKiB, 0);
    EXPECT_LT(run.ownPeakKiB, kMostKiB);
}

// The starter ends as the program ended, and passes a signal sent to it on to the program.
TEST(ToolRun, StatusIsTheProgramsOwn) {
    struct Case {
        const char* script;
        int status;
    };
    const Case cases[] = {
            {"exit 0", 0},
            {"exit 7", 7},
            {"kill -TERM $$", 128 + SIGTERM},
            {"kill -KILL $$", 128 + SIGKILL},
            // Its parent is the starter, which passes the signal back.
            {"trap 'exit 3' TERM; kill -TERM $PPID; while :; do :; done", 3},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(Start{.args = {"-c", c.script}, .program = "/bin/sh"});
        EXPECT_EQ(c.status, run.status) << c.script << ": " << run.err;
        EXPECT_FALSE(run.processLeft) << c.script;
    }
}

}  // namespace
}  // namespace vestro::tool_run
