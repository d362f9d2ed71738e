// SPDX-License-Identifier: Apache-2.0
#pragma once

// A case timed beside its floor: the least that the same job could cost (the bare system calls,
// the bare property read), run by turns with it in the same loop, so that a busy machine slows
// both alike. The case's time is the benchmark's; the floor's time and the ratio stand beside it
// as counters, with the target the ratio must stay within.

#include <benchmark/benchmark.h>

#include <chrono>

namespace vestro::bench {

// Where one run is short beside reading the clock, each turn makes repeat runs.
template <typename Case, typename Floor>
void againstFloor(benchmark::State& state, double target, Case&& runOnce, Floor&& floorOnce,
                  int repeat = 1) {
    const auto run = [&] {
        for (int i = 0; i < repeat; ++i) runOnce();
    };
    const auto floor = [&] {
        for (int i = 0; i < repeat; ++i) floorOnce();
    };
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> caseTime{0};
    std::chrono::duration<double> floorTime{0};
    bool floorFirst = true;
    for (auto _ : state) {
        // Each goes first every other round, so that neither pays for what the other leaves.
        const auto start = Clock::now();
        if (floorFirst) floor();
        const auto between = Clock::now();
        run();
        const auto afterCase = Clock::now();
        if (!floorFirst) floor();
        const auto end = Clock::now();
        const auto thisFloor = floorFirst ? between - start : end - afterCase;
        floorTime += thisFloor;
        caseTime += afterCase - between;
        state.SetIterationTime(std::chrono::duration<double>(afterCase - between).count() / repeat);
        floorFirst = !floorFirst;
    }
    const double iterations = static_cast<double>(state.iterations()) * repeat;
    state.counters["floor_ns"] = floorTime.count() * 1e9 / iterations;
    state.counters["ratio"] = caseTime.count() / floorTime.count();
    if (target > 0) {
        state.counters["target"] = target;
        state.counters["met"] = caseTime.count() <= target * floorTime.count() ? 1 : 0;
    }
}

// A scaling case, which has a floor but no target.
inline constexpr double kNoTarget = 0;

}  // namespace vestro::bench
