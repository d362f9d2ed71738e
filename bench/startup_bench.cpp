// SPDX-License-Identifier: Apache-2.0
// The tool's start-up beside its floor: `vestro --device DIR users` on the example device, started
// by turns with startup_floor, a static program that does the same namespace work and exits (a
// private tmpfs, the users tree and the mount table copied into it, read-only). Each round starts
// one of each, the one going first changing every round; the ratio is the median of the rounds'
// ratios, so that a round slowed by the machine moves it little. The tool's own start, without a
// snapshot (`vestro -V`), stands beside the same floor: the part that loading takes. So does
// startup_loading, which loads what the tool loads and does nothing, and the floor's bare start.
// VESTRO_STARTUP_BASELINE, where set, names another build of the tool to run in the same rounds
// (the build before a change, say): its ratio is baseline_ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "snapshot_writer.h"
#include "tool_run.h"

extern char** environ;

namespace {

using namespace vestro::tool_run;
using Clock = std::chrono::steady_clock;

// The tool is to answer within this many times its floor's time.
constexpr double kTarget = 2.0;

constexpr int kRounds = 400;

// Starts args with its output dropped and waits for it: its time in seconds, or -1 where it could
// not be started or did not exit with 0.
double timeRun(const Args& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (spawned && waitpid(pid, &status, 0) != pid) status = -1;
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The scratch directory that the floor's tmpfs goes over, inside its namespace only.
const std::string& scratchDir() {
    static const SnapshotWriter writer;
    return writer.dir();
}

// Starts the programs by turns, one round an iteration, each of them first in turn; runs[0] is the
// floor and runs[1] the case, whose time is the round's. Gives each program's times, round by
// round, or nothing where a program could not be started or failed.
std::vector<std::vector<double>> timeRounds(benchmark::State& state,
                                            const std::vector<Args>& runs) {
    std::vector<std::vector<double>> times(runs.size());
    size_t first = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < runs.size(); ++i) {
            const size_t run = (first + i) % runs.size();
            const double time = timeRun(runs[run]);
            if (time < 0) {
                state.SkipWithError(run == 0 ? "the floor program failed"
                                             : "a program ended otherwise than expected");
                return {};
            }
            times[run].push_back(time);
        }
        first = (first + 1) % runs.size();
        state.SetIterationTime(times[1].back());
    }
    return times;
}

// The median of the rounds' ratios of a program's time to the floor's.
double ratioToTheFloor(const std::vector<double>& times, const std::vector<double>& floors) {
    std::vector<double> ratios;
    for (size_t round = 0; round < times.size(); ++round) {
        ratios.push_back(times[round] / floors[round]);
    }
    return median(ratios);
}

Args floorCommand() {
    return {VESTRO_STARTUP_FLOOR, kDevice, scratchDir()};
}

// Runs the case beside the floor: its ratio.
void againstTheFloor(benchmark::State& state, const Args& caseArgs) {
    const auto times = timeRounds(state, {floorCommand(), caseArgs});
    if (times.empty()) return;
    state.counters["floor_ms"] = median(times[0]) * 1e3;
    state.counters["ratio"] = ratioToTheFloor(times[1], times[0]);
}

Args usersOnTheExampleDevice(Args tool) {
    tool.insert(tool.end(), {"--device", kDevice, "users"});
    return tool;
}

// The tool on the example device beside the floor, with what the target leaves it: loading_ratio
// is a program that loads what the tool loads and does nothing, and least_ratio what a tool that
// loads those libraries would come to if its namespace work took the floor's time and answering
// took none (loading, plus the floor, less the floor's bare start). Where least_ratio is near the
// target, nothing but loading fewer libraries can meet it.
void BM_UsersOnTheExampleDevice(benchmark::State& state) {
    enum Run { kFloor, kTool, kLoading, kStart, kBaseline };
    std::vector<Args> runs = {floorCommand(),
                              usersOnTheExampleDevice(toolCommand({})),
                              {VESTRO_STARTUP_LOADING},
                              {VESTRO_STARTUP_FLOOR}};
    const char* baseline = getenv("VESTRO_STARTUP_BASELINE");
    if (baseline != nullptr && *baseline != '\0') {
        runs.push_back(usersOnTheExampleDevice({baseline}));
    }
    const auto times = timeRounds(state, runs);
    if (times.empty()) return;
    const std::vector<double>& floors = times[kFloor];
    std::vector<double> least;
    for (size_t round = 0; round < floors.size(); ++round) {
        least.push_back(times[kLoading][round] + floors[round] - times[kStart][round]);
    }
    const double ratio = ratioToTheFloor(times[kTool], floors);
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["target"] = kTarget;
    state.counters["met"] = ratio <= kTarget ? 1 : 0;
    state.counters["loading_ratio"] = ratioToTheFloor(times[kLoading], floors);
    state.counters["least_ratio"] = ratioToTheFloor(least, floors);
    if (runs.size() > kBaseline) {
        state.counters["baseline_ratio"] = ratioToTheFloor(times[kBaseline], floors);
    }
}
BENCHMARK(BM_UsersOnTheExampleDevice)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRounds);

// The loading share: the tool started and ended without a snapshot (`vestro -V`: loaded, one line
// written) beside the same floor, so that what is left of the target for the namespace work reads
// off the ratio.
void BM_VersionOnly(benchmark::State& state) {
    againstTheFloor(state, toolCommand({"-V"}));
}
BENCHMARK(BM_VersionOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

}  // namespace
