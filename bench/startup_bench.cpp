// SPDX-License-Identifier: Apache-2.0
// The tool's start-up beside its floor: `vestro --device DIR users` on the example device, started
// by turns with startup_floor, a static program that does the same namespace work and exits (a
// private tmpfs, the users tree and the mount table copied into it, read-only). Each round starts
// one of each, the one going first changing every round; the ratio is the median of the rounds'
// ratios, so that a round slowed by the machine moves it little. The tool's own start, without a
// snapshot (`vestro -V`), stands beside the same floor: the part that loading takes.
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
constexpr double kNoTarget = 0;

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

// Runs the case (and the baseline, where given) and the floor on the example device by turns, one
// round an iteration, each of them first in turn.
void againstTheFloor(benchmark::State& state, const Args& caseArgs, double target,
                     const Args& baselineArgs = {}) {
    std::vector<Args> runs = {{VESTRO_STARTUP_FLOOR, kDevice, scratchDir()}, caseArgs};
    if (!baselineArgs.empty()) runs.push_back(baselineArgs);
    std::vector<std::vector<double>> ratios(runs.size());
    std::vector<double> floors;
    size_t first = 0;
    for (auto _ : state) {
        std::vector<double> times(runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            const size_t run = (first + i) % runs.size();
            times[run] = timeRun(runs[run]);
            if (times[run] < 0) {
                state.SkipWithError(run == 0 ? "the floor program failed"
                                             : "the tool ended otherwise than expected");
                return;
            }
        }
        first = (first + 1) % runs.size();
        state.SetIterationTime(times[1]);
        floors.push_back(times[0]);
        for (size_t run = 1; run < runs.size(); ++run) ratios[run].push_back(times[run] / times[0]);
    }
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["ratio"] = median(ratios[1]);
    if (!baselineArgs.empty()) state.counters["baseline_ratio"] = median(ratios[2]);
    if (target > 0) {
        state.counters["target"] = target;
        state.counters["met"] = median(ratios[1]) <= target ? 1 : 0;
    }
}

Args usersOnTheExampleDevice(Args tool) {
    tool.insert(tool.end(), {"--device", kDevice, "users"});
    return tool;
}

void BM_UsersOnTheExampleDevice(benchmark::State& state) {
    const char* baseline = getenv("VESTRO_STARTUP_BASELINE");
    againstTheFloor(state, usersOnTheExampleDevice(toolCommand({})), kTarget,
                    baseline == nullptr || *baseline == '\0' ? Args{}
                                                             : usersOnTheExampleDevice({baseline}));
}
BENCHMARK(BM_UsersOnTheExampleDevice)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRounds);

// The loading share: the tool started and ended without a snapshot (`vestro -V`: loaded, one line
// written) beside the same floor, so that what is left of the target for the namespace work reads
// off the ratio.
void BM_VersionOnly(benchmark::State& state) {
    againstTheFloor(state, toolCommand({"-V"}), kNoTarget);
}
BENCHMARK(BM_VersionOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

}  // namespace
