// SPDX-License-Identifier: Apache-2.0
// Benchmarks run in the same fresh root as the tests, so that they can lay out user files at the
// library's real paths.

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "sandbox.h"

int main(int argc, char** argv) {
    std::string why;
    if (!vestro::sandbox::enterFreshRoot(&why)) {
        fprintf(stderr, "benchmarks need a private mount namespace: %s\n", why.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
