// SPDX-License-Identifier: Apache-2.0
// The stack each exported function takes on each path that reads, its log lines formatted as the
// device formats them, beside its budget: not a time but a figure of the build, printed with the
// others. The stack test holds each to its budget.

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "sandbox.h"
#include "stack_cases.h"

namespace {

using vestro::stack::Case;

void stackPeak(benchmark::State& state, const Case& c, size_t overhead) {
    size_t touched = 0;
    for (auto _ : state) {
        c.setUp();
        touched = vestro::stack::stackTouched(c.call, 64 * 1024) - overhead;
    }
    const auto bytes = [](size_t n) {
        return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kDefaults,
                                  benchmark::Counter::kIs1024);
    };
    state.counters["peak_bytes"] = bytes(touched);
    state.counters["budget_bytes"] = bytes(c.budget);
    state.counters["met"] = touched <= c.budget ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!vestro::sandbox::enterFreshRoot(&why)) {
        fprintf(stderr, "benchmarks need a private mount namespace: %s\n", why.c_str());
        return 1;
    }
    if (std::string failure = vestro::stack::layOutFiles(); !failure.empty()) {
        fprintf(stderr, "stack_bench: %s\n", failure.c_str());
        return 1;
    }
    const size_t overhead = vestro::stack::contextOverhead();
    for (const Case& c : vestro::stack::cases()) {
        // Once on the caller's own stack first, as the test does.
        c.setUp();
        c.call();
        benchmark::RegisterBenchmark((std::string("BM_StackPeak/") + c.name).c_str(), stackPeak, c,
                                     overhead)
                ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
