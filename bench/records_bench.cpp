// What a record lookup costs: the per-byte line reader over a realistic record file, against a
// lookup from the userinfo property where there is one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <android-base/file.h>
#include <vestro/vestro.h>

namespace {

constexpr char kRecord[] = R"xml(<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<user id="10" serialNumber="10" flags="48" attributes="128" created="1700000000000" lastLoggedIn="1700000000000" profileGroupId="0">
    <name>Work profile</name>
    <restrictions no_install_unknown_sources="true" />
</user>
)xml";

void writeRecord() {
    mkdir("/data/system", 0755);
    mkdir("/data/system/users", 0755);
    android::base::WriteStringToFile(kRecord, "/data/system/users/10.xml");
}

void BM_GetUserFlagsXml(benchmark::State& state) {
    writeRecord();
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlagsXml(10));
}
BENCHMARK(BM_GetUserFlagsXml);

// The attributes stand on the same line as the flags: the same lines are read.
void BM_GetUserAttributes(benchmark::State& state) {
    writeRecord();
    for (auto _ : state) benchmark::DoNotOptimize(getUserAttributes(10));
}
BENCHMARK(BM_GetUserAttributes);

void BM_ReadlineWholeFile(benchmark::State& state) {
    writeRecord();
    char line[5120];
    for (auto _ : state) {
        int fd = open("/data/system/users/10.xml", O_RDONLY | O_CLOEXEC);
        while (readline(fd, line, sizeof(line)) > 0) {
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * (sizeof(kRecord) - 1));
}
BENCHMARK(BM_ReadlineWholeFile);

void BM_ParseToken(benchmark::State& state) {
    const char line[] =
            "<user id=\"10\" serialNumber=\"10\" flags=\"48\" attributes=\"128\" created=\"0\">\n";
    char token[64];
    for (auto _ : state) benchmark::DoNotOptimize(parse_token(line, "attributes=", token));
}
BENCHMARK(BM_ParseToken);

}  // namespace
