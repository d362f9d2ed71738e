// What a user's flags word costs from the userinfo property and from the record file, and what the
// user-kind predicates cost where a range answers before any lookup.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <android-base/file.h>
#include <android-base/properties.h>
#include <vestro/vestro.h>

namespace {

constexpr char kUserInfo[] = "persist.sys.zelk.userinfo";
// A full device's list: the owner, a dual-app user and four personas, user 13 last.
constexpr char kUserInfoList[] = "0,19:95,1024:10,48:11,48:12,36:13,48";
constexpr char kRecord[] = R"xml(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<user id="13" serialNumber="13" flags="48" attributes="128" created="1700000000000" lastLoggedIn="1700000000000" profileGroupId="0">
    <name>Work profile</name>
    <restrictions no_install_unknown_sources="true" />
</user>
)xml";

void writeRecord() {
    mkdir("/data/system", 0755);
    mkdir("/data/system/users", 0755);
    android::base::WriteStringToFile(kRecord, "/data/system/users/13.xml");
}

void BM_GetUserFlagsFromProperty(benchmark::State& state) {
    android::base::SetProperty(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlags(13));
}
BENCHMARK(BM_GetUserFlagsFromProperty);

// The property unset: the same flags word from the record file.
void BM_GetUserFlagsFromRecord(benchmark::State& state) {
    writeRecord();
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
    writeRecord();
    android::base::SetProperty(kUserInfo, kUserInfoList);
    for (auto _ : state) benchmark::DoNotOptimize(canUseExtSdcard(1310123));
}
BENCHMARK(BM_CanUseExtSdcardPersona);

}  // namespace
