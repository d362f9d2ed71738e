// SPDX-License-Identifier: Apache-2.0
// What the tool costs on a device snapshot, in time and in peak resident memory, from the example
// device to the largest snapshot it copies and the ones it must refuse at once: a 2 GiB sparse
// record file and 1900 nested directories. The tool must stay well under 32 MiB resident and answer
// or refuse each within a second; at the persona limit, within 128 MiB, and diff's parent, which
// holds none of the changes it writes, within 16 MiB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

// A scratch snapshot, made from the example device, removed at the end.
class Snapshot {
public:
    Snapshot() : made_(writer_.copy(kDevice)) {}
    std::string dir() const { return made_ ? writer_.dir() : ""; }
    std::string users() const { return "data/system/users"; }
    const SnapshotWriter& writer() const { return writer_; }

private:
    SnapshotWriter writer_;
    bool made_;
};

// The command line's peak resident memory (its processes' largest), and where a limit is given,
// the limit and whether the peak stayed within it (met).
void measureRun(benchmark::State& state, const Args& args, int expectedStatus, long limitKiB) {
    // The answer is not read back: a started program's peak counts this process's, and the text
    // of 131072 findings would swell it.
    const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
    long peak = 0;
    for (auto _ : state) {
        const ToolRun run = runTool(args, nullptr, discard);
        peak = std::max(peak, run.peakKiB);
        if (run.status != expectedStatus) {
            state.SkipWithError("the tool ended otherwise than expected");
            break;
        }
    }
    close(discard);
    state.counters["peak_rss_KiB"] = static_cast<double>(peak);
    if (limitKiB > 0) {
        state.counters["limit_KiB"] = static_cast<double>(limitKiB);
        state.counters["met"] = peak <= limitKiB ? 1 : 0;
    }
}

// The command on the snapshot.
void measure(benchmark::State& state, const std::string& snapshot, int expectedStatus,
             const Args& command = {"users"}, long limitKiB = 0) {
    if (snapshot.empty()) {
        state.SkipWithError("the snapshot could not be made");
        return;
    }
    Args args = {"--device", snapshot};
    args.insert(args.end(), command.begin(), command.end());
    measureRun(state, args, expectedStatus, limitKiB);
}

void BM_ExampleDevice(benchmark::State& state) {
    measure(state, kDevice, 0);
}
BENCHMARK(BM_ExampleDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

// 15 record-sized files of 4 MiB each: 60 MiB copied, a block at a time.
void BM_SixtyMebibytesOfFiles(benchmark::State& state) {
    Snapshot snapshot;
    // Written a block at a time, so that this process stays small: the tool's figure is the larger
    // of its own and this process's.
    for (int i = 0; i < 15 && !snapshot.dir().empty(); ++i) {
        if (!snapshot.writer().writeBlocks(snapshot.users() + "/big" + std::to_string(i),
                                           4 << 20)) {
            return state.SkipWithError("cannot write the fixture");
        }
    }
    measure(state, snapshot.dir(), 0);
}
BENCHMARK(BM_SixtyMebibytesOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SparseRecordOf2GiB(benchmark::State& state) {
    Snapshot snapshot;
    if (!snapshot.dir().empty() &&
        truncate(snapshot.writer().path(snapshot.users() + "/13.xml").c_str(), off_t{2} << 30) !=
                0) {
        return state.SkipWithError("cannot make the sparse file");
    }
    measure(state, snapshot.dir(), 1);
}
BENCHMARK(BM_SparseRecordOf2GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NineteenHundredNestedDirectories(benchmark::State& state) {
    Snapshot snapshot;
    if (!snapshot.writer().nest(snapshot.users(), 1900)) {
        return state.SkipWithError("cannot make the nested directories");
    }
    measure(state, snapshot.dir(), 1);
}
BENCHMARK(BM_NineteenHundredNestedDirectories)->Unit(benchmark::kMillisecond)->UseRealTime();

// A persona list of 65536 personas, the most the tool takes, none with a record file: check finds
// two faults in each, and must stay within the 128 MiB that the manual page states.
constexpr long kPersonaLimitMemoryKiB = 128 << 10;

constexpr int kPersonaLimit = 65536;

// count personas from first on.
std::string personaList(int count, int first = 10) {
    std::string list = "<personas>\n";
    for (int id = first; id < first + count; ++id) {
        list += "    <user id=\"" + std::to_string(id) + "\" />\n";
    }
    return list + "</personas>\n";
}

// The snapshot in writer: just the persona list, of personas from first on, and an empty
// properties file.
bool writePersonaLimit(const SnapshotWriter& writer, int first = 10) {
    return writer.write({{"data/system/users/0/personalist.xml", personaList(kPersonaLimit, first)},
                         {"properties", ""}});
}

void BM_CheckAtThePersonaLimit(benchmark::State& state) {
    SnapshotWriter writer;
    if (!writePersonaLimit(writer)) return state.SkipWithError("cannot write the fixture");
    measure(state, writer.dir(), 1, {"check"}, kPersonaLimitMemoryKiB);
}
BENCHMARK(BM_CheckAtThePersonaLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UsersAtThePersonaLimit(benchmark::State& state) {
    SnapshotWriter writer;
    if (!writePersonaLimit(writer)) return state.SkipWithError("cannot write the fixture");
    measure(state, writer.dir(), 0, {"users"}, kPersonaLimitMemoryKiB);
}
BENCHMARK(BM_UsersAtThePersonaLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

// diff against the example device: every persona added and its findings appeared, the two
// snapshots read by processes of their own and compared as their answers come.
void BM_DiffAtThePersonaLimit(benchmark::State& state) {
    SnapshotWriter writer;
    if (!writePersonaLimit(writer)) return state.SkipWithError("cannot write the fixture");
    measureRun(state, {"diff", kDevice, writer.dir()}, 1, kPersonaLimitMemoryKiB);
}
BENCHMARK(BM_DiffAtThePersonaLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

// diff of two snapshots whose persona lists share no persona: every user of one removed and of
// the other added, and every finding of each went or appeared, some 393,000 changes. The parent
// writes each as it finds it and holds none: its own peak (fresh_peak reads it as it exits) stays
// within 16 MiB whatever their number, beside its children's, which answer at the persona limit.
constexpr long kDiffParentMemoryKiB = 16 << 10;

void BM_DiffOfDisjointPersonaLimitLists(benchmark::State& state) {
    SnapshotWriter a, b;
    if (!writePersonaLimit(a) || !writePersonaLimit(b, 10 + kPersonaLimit)) {
        return state.SkipWithError("cannot write the fixture");
    }
    const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
    long parent = 0, children = 0;
    for (auto _ : state) {
        const ToolRun run = runTool(
                Start{.args = {"diff", a.dir(), b.dir()}, .stdoutFd = discard, .ownPeak = true});
        parent = std::max(parent, run.ownPeakKiB);
        children = std::max(children, run.peakKiB);
        if (run.status != 1 || run.ownPeakKiB == 0) {
            state.SkipWithError("the tool ended otherwise than expected");
            break;
        }
    }
    close(discard);
    state.counters["parent_peak_KiB"] = static_cast<double>(parent);
    state.counters["children_peak_KiB"] = static_cast<double>(children);
    state.counters["limit_KiB"] = static_cast<double>(kDiffParentMemoryKiB);
    state.counters["met"] = parent <= kDiffParentMemoryKiB ? 1 : 0;
}
BENCHMARK(BM_DiffOfDisjointPersonaLimitLists)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
