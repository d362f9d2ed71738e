// SPDX-License-Identifier: Apache-2.0
// What splitting a context costs, and what restoreCon costs on a shared-storage path (matched and
// logged, never relabelled) against any other path (handed to the host's label restoration).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vestro/vestro.h>

namespace {

// The host's log writes to standard error; while a benchmark runs, its lines go to /dev/null, so
// that formatting and writing them is still paid for but the report stays readable.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

constexpr char kContext[] = "u:object_r:app_data_file:s0:c512,c768";

void BM_ParseMac(benchmark::State& state) {
    QuietStderr quiet;
    char context[sizeof(kContext)];
    mac_info mac;
    for (auto _ : state) {
        // The split is in place: each round starts from the whole string.
        memcpy(context, kContext, sizeof(kContext));
        benchmark::DoNotOptimize(parse_mac(context, &mac));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ParseMac);

void BM_RestoreConSharedStorage(benchmark::State& state) {
    QuietStderr quiet;
    for (auto _ : state) benchmark::DoNotOptimize(restoreCon("/storage/emulated/0/Android/data"));
}
BENCHMARK(BM_RestoreConSharedStorage);

void BM_RestoreConOtherPath(benchmark::State& state) {
    mkdir("/data/misc", 0755);
    for (auto _ : state) benchmark::DoNotOptimize(restoreCon("/data/misc"));
}
BENCHMARK(BM_RestoreConOtherPath);

}  // namespace
