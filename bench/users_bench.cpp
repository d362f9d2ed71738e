// SPDX-License-Identifier: Apache-2.0
// What a user's flags word costs from the userinfo property and from the record file, and what the
// user-kind predicates cost where a range answers before any lookup.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include <android-base/file.h>
#include <cutils/properties.h>
#include <vestro/vestro.h>

#include "floor.h"
#include "record_file.h"

namespace {

constexpr char kUserInfo[] = "persist.sys.zelk.userinfo";
// A full device's list: the owner, a dual-app user and four personas, user 13 last.
constexpr char kUserInfoList[] = "0,19:95,1024:10,48:11,48:12,36:13,48";
void BM_GetUserFlagsFromProperty(benchmark::State& state) {
    property_set(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlags(13));
}
BENCHMARK(BM_GetUserFlagsFromProperty);

// The property unset: the same flags word from the record file.
void BM_GetUserFlagsFromRecord(benchmark::State& state) {
    vestro::bench::writePersonaRecord(13);
    property_set(kUserInfo, "");
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlags(13));
}
BENCHMARK(BM_GetUserFlagsFromRecord);

// An application of the owner: answered from the UID alone.
void BM_IsPersonaBelowFirstPersonaUid(benchmark::State& state) {
    property_set(kUserInfo, kUserInfoList);
    uid_t uid = 10123;
    for (auto _ : state) {
        benchmark::DoNotOptimize(uid);
        benchmark::DoNotOptimize(isPersona(uid));
    }
}
BENCHMARK(BM_IsPersonaBelowFirstPersonaUid);

void BM_IsPersonaFromProperty(benchmark::State& state) {
    property_set(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(isPersona(1310123));
}
BENCHMARK(BM_IsPersonaFromProperty);

// A persona's SD-card right: its flags from the property, then its record file.
void BM_CanUseExtSdcardPersona(benchmark::State& state) {
    vestro::bench::writePersonaRecord(13);
    property_set(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(canUseExtSdcard(1310123));
}
BENCHMARK(BM_CanUseExtSdcardPersona);

// A userinfo list of the given number of entries, personas from user 10 up: 15 entries fill the
// 91 bytes a property value holds.
std::string userInfoList(int entries) {
    std::string list;
    for (int i = 0; i < entries; ++i) {
        if (i > 0) list += ':';
        list += std::to_string(10 + i) + ",48";
    }
    return list;
}

// Short beside reading the clock: each turn makes this many calls.
constexpr int kCallsATurn = 16;

// getUserFlags with the property set, for the list's last user, beside the bare property read it
// starts with.
void userFlagsAgainstPropertyRead(benchmark::State& state, const std::string& list, int32_t userId,
                                  double target) {
    property_set(kUserInfo, list.c_str());
    if (list.size() > 91 || getUserFlags(userId) == 0) state.SkipWithError("the list does not fit");
    state.counters["list_bytes"] = static_cast<double>(list.size());
    char value[PROPERTY_VALUE_MAX];
    vestro::bench::againstFloor(
            state, target, [userId] { benchmark::DoNotOptimize(getUserFlags(userId)); },
            [&value] {
                benchmark::DoNotOptimize(property_get(kUserInfo, value, "none"));
                benchmark::ClobberMemory();
            },
            kCallsATurn);
}

void BM_GetUserFlagsAgainstPropertyRead(benchmark::State& state) {
    userFlagsAgainstPropertyRead(state, kUserInfoList, 13, 2.0);
}
BENCHMARK(BM_GetUserFlagsAgainstPropertyRead)->UseManualTime();

// Lists of 1, 5 and 15 entries: how the cost grows with the list.
void BM_GetUserFlagsListEntries(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    userFlagsAgainstPropertyRead(state, userInfoList(entries), 10 + entries - 1,
                                 vestro::bench::kNoTarget);
}
BENCHMARK(BM_GetUserFlagsListEntries)->Arg(1)->Arg(5)->Arg(15)->UseManualTime();

}  // namespace
