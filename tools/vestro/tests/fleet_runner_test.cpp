// SPDX-License-Identifier: Apache-2.0
// The runner of many children: their output in the order given whatever order they end in, the
// highest exit status, and a child that ends by a signal or breaks off its output.

#include "commands/fleet_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <string>
#include <utility>
#include <vector>

namespace vestro::tool {
namespace {

void sleepMilliseconds(long milliseconds) {
    const timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
    nanosleep(&wait, nullptr);
}

struct ChildrenRun {
    int status;
    std::vector<std::string> lines;  // "i: line"
    std::string errors;
};

ChildrenRun runAll(size_t count, unsigned jobs, const std::function<int(size_t, FILE*)>& work,
                   size_t takeAtMost = SIZE_MAX, bool ownChild = true) {
    ChildrenRun run;
    testing::internal::CaptureStderr();
    run.status = runEach(
            count, jobs, work,
            [&run, takeAtMost](size_t i, std::string_view line) {
                run.lines.push_back(std::to_string(i) + ": " + std::string(line));
                return run.lines.size() < takeAtMost;
            },
            [](size_t i) { return "item " + std::to_string(i); }, ownChild);
    run.errors = testing::internal::GetCapturedStderr();
    return run;
}

TEST(FleetRunnerTest, KeepsTheOrderGivenWhenLaterChildrenEndFirst) {
    constexpr size_t kCount = 24;
    for (const auto& [jobs, ownChild] : std::vector<std::pair<unsigned, bool>>{{1, true},
                                                                               {3, true},
                                                                               {8, true},
                                                                               {64, true},
                                                                               {1, false},
                                                                               {3, false},
                                                                               {64, false}}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs) + (ownChild ? "" : ", in the workers"));
        // The first ones are the slowest; each writes two lines, apart in time.
        const ChildrenRun run = runAll(
                kCount, jobs,
                [](size_t i, FILE* out) {
                    sleepMilliseconds(static_cast<long>(kCount - i));
                    fprintf(out, "first of %zu\n", i);
                    fflush(out);
                    sleepMilliseconds(1);
                    fprintf(out, "second of %zu\n", i);
                    return 0;
                },
                SIZE_MAX, ownChild);
        std::vector<std::string> expected;
        for (size_t i = 0; i < kCount; ++i) {
            expected.push_back(std::to_string(i) + ": first of " + std::to_string(i));
            expected.push_back(std::to_string(i) + ": second of " + std::to_string(i));
        }
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(expected, run.lines);
        EXPECT_EQ("", run.errors);
    }
}

TEST(FleetRunnerTest, GivesTheHighestStatusAndSaysHowAChildEnded) {
    struct Case {
        const char* name;
        std::vector<int> statuses;  // each child's; -1 for one that kills itself after its line
        int expected;
        std::string errors;
    };
    for (const Case& c : {
                 Case{"none", {}, 0, ""},
                 Case{"all well", {0, 0, 0}, 0, ""},
                 Case{"one found something", {0, 1, 0}, 1, ""},
                 Case{"trouble wins", {1, 2, 1, 0}, 2, ""},
                 Case{"killed", {0, -1, 1}, 2, "vestro: item 1 ended by Killed\n"},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<int>& statuses = c.statuses;
        const ChildrenRun run = runAll(statuses.size(), 2, [&statuses](size_t i, FILE* out) {
            fprintf(out, "line\n");
            if (statuses[i] < 0) {
                fflush(out);
                raise(SIGKILL);
            }
            return statuses[i];
        });
        EXPECT_EQ(c.expected, run.status);
        // Every child's line, whatever its status; the killed one's too, written before its end.
        EXPECT_EQ(statuses.size(), run.lines.size());
        EXPECT_EQ(c.errors, run.errors);
    }
}

// Work run in the workers that kills its own: the worker's later items are each said unread.
TEST(FleetRunnerTest, AWorkerThatIsKilledLeavesEachOfItsItemsSaid) {
    const ChildrenRun run = runAll(
            6, 2,
            [](size_t i, FILE* out) {
                fprintf(out, "line\n");
                fflush(out);
                if (i == 1) raise(SIGKILL);
                return 0;
            },
            SIZE_MAX, false);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ((std::vector<std::string>{"0: line", "1: line", "2: line", "4: line"}), run.lines);
    EXPECT_EQ(
            "vestro: item 1 ended by Killed\n"
            "vestro: the output of item 3 cannot be read whole\n"
            "vestro: the output of item 5 cannot be read whole\n",
            run.errors);
}

TEST(FleetRunnerTest, AnOutputCutInsideALineIsTrouble) {
    for (bool ownChild : {true, false}) {
        SCOPED_TRACE(ownChild ? "in children" : "in the workers");
        // Two items a worker: the cut one's rest is not taken for the start of the next's line.
        const ChildrenRun run = runAll(
                4, 2,
                [](size_t i, FILE* out) {
                    fprintf(out, i == 0 ? "whole\ncut" : "whole\n");
                    return 0;
                },
                SIZE_MAX, ownChild);
        EXPECT_EQ(2, run.status);
        EXPECT_EQ((std::vector<std::string>{"0: whole", "1: whole", "2: whole", "3: whole"}),
                  run.lines);
        EXPECT_EQ("vestro: the output of item 0 cannot be read whole\n", run.errors);
    }
}

TEST(FleetRunnerTest, StopsTheChildrenWhenTheOutputFails) {
    // Children that would write forever: the run ends when take refuses a line.
    const ChildrenRun run = runAll(
            100, 4,
            [](size_t, FILE* out) {
                while (fprintf(out, "more\n") > 0) {
                }
                return 0;
            },
            3);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(3u, run.lines.size());
    EXPECT_EQ("", run.errors);
}

TEST(FleetRunnerTest, CountsTheProcessorsOfThisProcess) {
    cpu_set_t set;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(set), &set));
    EXPECT_EQ(static_cast<unsigned>(CPU_COUNT(&set)), availableProcessors());
}

}  // namespace
}  // namespace vestro::tool
