// What a user's flags word costs from the userinfo property and from the record file, and what the
// user-kind predicates cost where a range answers before any lookup.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <android-base/file.h>
#include <android-base/properties.h>
#include <vestro/vestro.h>

#include "record_file.h"

namespace {

constexpr char kUserInfo[] = "persist.sys.zelk.userinfo";
// A full device's list: the owner, a dual-app user and four personas, user 13 last.
constexpr char kUserInfoList[] = "0,19:95,1024:10,48:11,48:12,36:13,48";
void BM_GetUserFlagsFromProperty(benchmark::State& state) {
    android::base::SetProperty(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlags(13));
}
BENCHMARK(BM_GetUserFlagsFromProperty);

// The property unset: the same flags word from the record file.
void BM_GetUserFlagsFromRecord(benchmark::State& state) {
    vestro::bench::writePersonaRecord(13);
    android::base::SetProperty(kUserInfo, "");
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlags(13));
}
BENCHMARK(BM_GetUserFlagsFromRecord);

// An application of the owner: answered from the UID alone.
void BM_IsPersonaBelowFirstPersonaUid(benchmark::State& state) {
    android::base::SetProperty(kUserInfo, kUserInfoList);
    uid_t uid = 10123;
    for (auto _ : state) {
        benchmark::DoNotOptimize(uid);
        benchmark::DoNotOptimize(isPersona(uid));
    }
}
BENCHMARK(BM_IsPersonaBelowFirstPersonaUid);

void BM_IsPersonaFromProperty(benchmark::State& state) {
    android::base::SetProperty(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(isPersona(1310123));
}
BENCHMARK(BM_IsPersonaFromProperty);

// A persona's SD-card right: its flags from the property, then its record file.
void BM_CanUseExtSdcardPersona(benchmark::State& state) {
    vestro::bench::writePersonaRecord(13);
    android::base::SetProperty(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(canUseExtSdcard(1310123));
}
BENCHMARK(BM_CanUseExtSdcardPersona);

}  // namespace
