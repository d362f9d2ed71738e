// SPDX-License-Identifier: Apache-2.0
// The tool's start-up beside its floor: `vestro --device DIR users` on the example device, started
// by turns with startup_floor, a static program that does the same namespace work and exits (a
// private tmpfs, the users tree and the mount table copied into it, read-only). Each round starts
// one of each, the one going first changing every round; the ratio is the median of the rounds'
// ratios, so that a round slowed by the machine moves it little. The tool's own start, without a
// snapshot (`vestro -V`), stands beside the same floor: the part that loading takes.
// VESTRO_STARTUP_BASELINE, where set, names another build of the tool to run beside the same
// floor in the same run (the build before a change, say).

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

// Runs the case and the floor on the example device by turns, one round an iteration.
void againstTheFloor(benchmark::State& state, const Args& caseArgs, double target) {
    const Args floorArgs = {VESTRO_STARTUP_FLOOR, kDevice, scratchDir()};
    std::vector<double> ratios;
    std::vector<double> floors;
    bool floorFirst = true;
    for (auto _ : state) {
        double floor = floorFirst ? timeRun(floorArgs) : 0;
        const double time = timeRun(caseArgs);
        if (!floorFirst) floor = timeRun(floorArgs);
        floorFirst = !floorFirst;
        if (time < 0 || floor < 0) {
            state.SkipWithError(time < 0 ? "the tool ended otherwise than expected"
                                         : "the floor program failed");
            return;
        }
        state.SetIterationTime(time);
        ratios.push_back(time / floor);
        floors.push_back(floor);
    }
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["ratio"] = median(ratios);
    if (target > 0) {
        state.counters["target"] = target;
        state.counters["met"] = median(ratios) <= target ? 1 : 0;
    }
}

Args usersOnTheExampleDevice(Args tool) {
    tool.insert(tool.end(), {"--device", kDevice, "users"});
    return tool;
}

void BM_UsersOnTheExampleDevice(benchmark::State& state) {
    againstTheFloor(state, usersOnTheExampleDevice(toolCommand({})), kTarget);
}
BENCHMARK(BM_UsersOnTheExampleDevice)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRounds);

const bool kBaselineRegistered = [] {
    const char* baseline = getenv("VESTRO_STARTUP_BASELINE");
    if (baseline == nullptr || *baseline == '\0') return false;
    benchmark::RegisterBenchmark("BM_UsersOnTheExampleDevice/baseline",
                                 [tool = std::string(baseline)](benchmark::State& state) {
                                     againstTheFloor(state, usersOnTheExampleDevice({tool}),
                                                     kTarget);
                                 })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kRounds);
    return true;
}();

// The loading share: the tool started and ended without a snapshot (`vestro -V`: loaded, one line
// written) beside the same floor, so that what is left of the target for the namespace work reads
// off the ratio.
void BM_VersionOnly(benchmark::State& state) {
    againstTheFloor(state, toolCommand({"-V"}), kNoTarget);
}
BENCHMARK(BM_VersionOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

}  // namespace
