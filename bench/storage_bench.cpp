// What a mount-table lookup costs by where the path stands in the sandbox's real table (the whole
// table is read for the last), and what the encryption-state query costs on its two paths.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <android-base/properties.h>
#include <vestro/vestro.h>

#include "sandbox.h"

namespace {

using vestro::sandbox::mountPoints;

void lookUp(benchmark::State& state, const std::string& path) {
    state.counters["table_entries"] = static_cast<double>(mountPoints().size());
    if (isMountedPath(path.c_str()) != 1) state.SkipWithError("the path is not in the table");
    for (auto _ : state) benchmark::DoNotOptimize(isMountedPath(path.c_str()));
}

void BM_IsMountedPathFirstEntry(benchmark::State& state) {
    lookUp(state, mountPoints().front());
}
BENCHMARK(BM_IsMountedPathFirstEntry);

void BM_IsMountedPathLastEntry(benchmark::State& state) {
    lookUp(state, mountPoints().back());
}
BENCHMARK(BM_IsMountedPathLastEntry);

// Device encryption: "ro.crypto.type" unset, so "vold.decrypt" is read too and a debug line goes
// out (the host's log drops it).
void BM_IsOdeInProgressTwoReads(benchmark::State& state) {
    if (!android::base::GetProperty("ro.crypto.type", "").empty()) {
        state.SkipWithError("ro.crypto.type is already set in this process");
        return;
    }
    android::base::SetProperty("vold.decrypt", "trigger_restart_min_framework");
    for (auto _ : state) benchmark::DoNotOptimize(isOdeInProgress());
}
BENCHMARK(BM_IsOdeInProgressTwoReads);

// File-based encryption answers after one read. A read-only property cannot be unset again, so
// this one runs last.
void BM_IsOdeInProgressFileBased(benchmark::State& state) {
    android::base::SetProperty("ro.crypto.type", "file");
    for (auto _ : state) benchmark::DoNotOptimize(isOdeInProgress());
}
BENCHMARK(BM_IsOdeInProgressFileBased);

}  // namespace
