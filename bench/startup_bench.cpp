// SPDX-License-Identifier: Apache-2.0
// The tool's start-up beside its floor: `vestro --device DIR users` on the example device, started
// by turns with startup_floor, a static program that does the same namespace work and exits (a
// private tmpfs, the users tree copied, the mount table bound, both read-only). Each round starts
// one of each, the one going first changing every round; the ratio is the median of the rounds'
// ratios, so that a round slowed by the machine moves it little. The tool's own start, without a
// snapshot (`vestro -V`), stands beside the floor's bare start: the part that loading takes.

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

// Starts argv with its output dropped and waits for it: its time in seconds, or -1 where it could
// not be started or did not exit with 0 (floor) or status.
double timeRun(const std::vector<std::string>& args, int status) {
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
    int ended = -1;
    if (spawned && waitpid(pid, &ended, 0) != pid) ended = -1;
    const auto end = Clock::now();
    if (!WIFEXITED(ended) || WEXITSTATUS(ended) != status) return -1;
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Runs the case and the floor by turns, one round an iteration.
void byTurns(benchmark::State& state, const Args& caseArgs, int caseStatus, const Args& floorArgs,
             int floorStatus, double target) {
    std::vector<double> ratios;
    std::vector<double> floors;
    bool floorFirst = true;
    for (auto _ : state) {
        double floor = floorFirst ? timeRun(floorArgs, floorStatus) : 0;
        const double tool = timeRun(caseArgs, caseStatus);
        if (!floorFirst) floor = timeRun(floorArgs, floorStatus);
        floorFirst = !floorFirst;
        if (tool < 0 || floor < 0) {
            state.SkipWithError(tool < 0 ? "the tool ended otherwise than expected"
                                         : "the floor program failed");
            return;
        }
        state.SetIterationTime(tool);
        ratios.push_back(tool / floor);
        floors.push_back(floor);
    }
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["ratio"] = median(ratios);
    if (target > 0) {
        state.counters["target"] = target;
        state.counters["met"] = median(ratios) <= target ? 1 : 0;
    }
}

// The scratch directory that the floor's tmpfs goes over, inside its namespace only.
std::string scratchDir() {
    static SnapshotWriter writer;
    return writer.dir();
}

void BM_UsersOnTheExampleDevice(benchmark::State& state) {
    byTurns(state, toolCommand({"--device", kDevice, "users"}), 0,
            {VESTRO_STARTUP_FLOOR, kDevice, scratchDir()}, 0, kTarget);
}
BENCHMARK(BM_UsersOnTheExampleDevice)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(400);

// The loading share: the tool started and ended without a snapshot, beside the floor started
// without its arguments (it exits at once).
void BM_VersionOnly(benchmark::State& state) {
    byTurns(state, toolCommand({"-V"}), 0, {VESTRO_STARTUP_FLOOR}, 2, 0);
}
BENCHMARK(BM_VersionOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

}  // namespace
