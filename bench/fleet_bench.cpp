// SPDX-License-Identifier: Apache-2.0
// The tool over a fleet of 1,000 and of 10,000 snapshots, each device a before and an after half
// one edit apart: check --json=lines over the fleet and diff -r over its halves, each beside the
// same work done by a new tool a snapshot (or a pair) under xargs -P at the processors, in the same
// iteration, with the same answers; the fleet run's throughput at 1, 2, 4 and 8 jobs and at the
// processors; the fleet run's own peak, which must stay within 32 MiB at 10,000 snapshots since it
// holds no snapshot's answers, and its children's, within the manual's 128 MiB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_maker.h"
#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

constexpr long kParentLimitKiB = 32 << 10;
constexpr long kChildLimitKiB = 128 << 10;
constexpr char kXargs[] = "/usr/bin/xargs";

unsigned processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A fleet of its size, written once for all its cases, with its lists: the after half's snapshots
// (fleet.txt), and each before and after pair (pairs.txt), by their names in the fleet's directory.
class Fleet {
public:
    explicit Fleet(size_t size) {
        if (writeFleet(writer_, "", size).size() != size) return;
        std::ofstream fleet(writer_.path("fleet.txt")), pairs(writer_.path("pairs.txt"));
        for (size_t i = 1; i <= size; ++i) {
            char name[32];
            snprintf(name, sizeof(name), "device-%05zu", i);
            fleet << "after/" << name << "\n";
            pairs << "before/" << name << "\nafter/" << name << "\n";
        }
        fleet.flush();
        pairs.flush();
        if (fleet && pairs) dir_ = open(writer_.dir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Fleet() {
        if (dir_ >= 0) close(dir_);
    }
    bool made() const { return dir_ >= 0; }

    // The tool with args, in the fleet's directory, its own peak measured beside its children's.
    ToolRun run(const Args& args) const {
        return runTool(Start{.args = args, .cwd = dir_, .ownPeak = true});
    }
    // xargs with its options, starting the tool with args and what it reads from its list.
    ToolRun xargs(Args options, const Args& args) const {
        const Args tool = toolCommand(args);
        options.insert(options.end(), tool.begin(), tool.end());
        return runTool(Start{.args = options, .cwd = dir_, .program = kXargs});
    }

private:
    SnapshotWriter writer_;
    int dir_ = -1;
};

const Fleet& fleetOf(size_t size) {
    static std::map<size_t, std::unique_ptr<Fleet>> fleets;
    std::unique_ptr<Fleet>& fleet = fleets[size];
    if (!fleet) fleet = std::make_unique<Fleet>(size);
    return *fleet;
}

// The records of a run, one a line whether it wrote JSON lines or arrays, sorted; without their
// snapshot where it is not the same both ways (plain diff names none).
std::vector<std::string> recordsOf(const std::string& out, bool withoutSnapshot) {
    std::vector<std::string> records;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty() || line == "[" || line == "]" || line == "[]") continue;
        if (line.back() == ',') line.pop_back();
        const std::string key = "{\"snapshot\": ";
        if (withoutSnapshot && line.starts_with(key)) {
            // The name is a JSON string or null, and ends before the next key's ", ".
            const size_t end = line.find(", \"", key.size());
            line = "{" + line.substr(end == std::string::npos ? line.size() : end + 2);
        }
        records.push_back(line);
    }
    std::sort(records.begin(), records.end());
    return records;
}

// The fleet run beside the same work under xargs, in the same iteration: the iteration's time is
// the fleet run's.
void sideBySide(benchmark::State& state, const Args& fleetArgs, const Args& xargsOptions,
                const Args& xargsArgs, bool withoutSnapshot) {
    const Fleet& fleet = fleetOf(state.range(0));
    if (!fleet.made()) return state.SkipWithError("the fleet could not be written");
    double fleetSeconds = 0, xargsSeconds = 0;
    long parent = 0, children = 0, xargsChildren = 0;
    bool same = true;
    for (auto _ : state) {
        const ToolRun ours = fleet.run(fleetArgs);
        const ToolRun theirs = fleet.xargs(xargsOptions, xargsArgs);
        // Every device has a finding or a change: 1 for the tool, 123 for xargs.
        if (ours.status != 1 || theirs.status != 123 || ours.ownPeakKiB == 0) {
            state.SkipWithError(("the runs ended otherwise than expected: " +
                                 ours.err.substr(0, 200) + theirs.err.substr(0, 200))
                                        .c_str());
            return;
        }
        state.SetIterationTime(ours.seconds);
        fleetSeconds += ours.seconds;
        xargsSeconds += theirs.seconds;
        parent = std::max(parent, ours.ownPeakKiB);
        children = std::max(children, ours.peakKiB);
        xargsChildren = std::max(xargsChildren, theirs.peakKiB);
        same = same &&
               recordsOf(ours.out, withoutSnapshot) == recordsOf(theirs.out, withoutSnapshot);
    }
    state.counters["xargs_s"] = xargsSeconds / state.iterations();
    state.counters["ratio"] = fleetSeconds / xargsSeconds;
    state.counters["same_answers"] = same ? 1 : 0;
    state.counters["parent_peak_KiB"] = static_cast<double>(parent);
    state.counters["children_peak_KiB"] = static_cast<double>(children);
    state.counters["xargs_children_peak_KiB"] = static_cast<double>(xargsChildren);
    state.counters["met"] = parent <= kParentLimitKiB && children <= kChildLimitKiB ? 1 : 0;
}

void BM_CheckOverTheFleet(benchmark::State& state) {
    const std::string jobs = std::to_string(processors());
    sideBySide(state, {"--devices-from", "fleet.txt", "check", "--json=lines"},
               {"-a", "fleet.txt", "-P", jobs, "-n1"}, {"check", "--json", "--device"}, false);
}
BENCHMARK(BM_CheckOverTheFleet)
        ->Arg(1000)
        ->Arg(10000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

void BM_DiffOfTheHalves(benchmark::State& state) {
    const std::string jobs = std::to_string(processors());
    sideBySide(state, {"--json=lines", "diff", "-r", "before", "after"},
               {"-a", "pairs.txt", "-P", jobs, "-n2"}, {"--json", "diff"}, true);
}
BENCHMARK(BM_DiffOfTheHalves)
        ->Arg(1000)
        ->Arg(10000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

// check over the 1,000 snapshots at so many jobs (0: the processors); the speed-up is beside the
// run at one job, measured first.
void BM_CheckAtJobs(benchmark::State& state) {
    const Fleet& fleet = fleetOf(1000);
    if (!fleet.made()) return state.SkipWithError("the fleet could not be written");
    const unsigned jobs = state.range(0) == 0 ? processors() : state.range(0);
    static double oneJob = 0;
    double seconds = 0;
    for (auto _ : state) {
        const ToolRun run = fleet.run({"--devices-from", "fleet.txt", "--jobs",
                                       std::to_string(jobs), "check", "--json=lines"});
        if (run.status != 1) return state.SkipWithError("the run ended otherwise than expected");
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
    }
    seconds /= state.iterations();
    if (jobs == 1) oneJob = seconds;
    state.counters["jobs"] = jobs;
    state.counters["snapshots_per_s"] = 1000 / seconds;
    if (oneJob > 0) state.counters["speedup"] = oneJob / seconds;
}
BENCHMARK(BM_CheckAtJobs)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Arg(0)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

}  // namespace
