// What a record lookup costs over a realistic record file, which the lookups read ahead, against
// the callers' readline(), which reads the same file a system call a byte.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <vestro/vestro.h>

#include "record_file.h"

namespace {

using vestro::bench::writePersonaRecord;

void BM_GetUserFlagsXml(benchmark::State& state) {
    writePersonaRecord(10);
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlagsXml(10));
}
BENCHMARK(BM_GetUserFlagsXml);

// The attributes stand on the same line as the flags: the same lines are read.
void BM_GetUserAttributes(benchmark::State& state) {
    writePersonaRecord(10);
    for (auto _ : state) benchmark::DoNotOptimize(getUserAttributes(10));
}
BENCHMARK(BM_GetUserAttributes);

// The same lookup done by a caller with readline() and parse_token(): a read() a byte.
void BM_GetUserFlagsBytewise(benchmark::State& state) {
    writePersonaRecord(10);
    char line[5120];
    char token[64];
    for (auto _ : state) {
        int fd = open("/data/system/users/10.xml", O_RDONLY | O_CLOEXEC);
        while (readline(fd, line, sizeof(line)) > 0 && parse_token(line, "flags=", token) != 0) {
        }
        close(fd);
        benchmark::DoNotOptimize(token);
    }
}
BENCHMARK(BM_GetUserFlagsBytewise);

void BM_ReadlineWholeFile(benchmark::State& state) {
    const size_t size = writePersonaRecord(10);
    char line[5120];
    for (auto _ : state) {
        int fd = open("/data/system/users/10.xml", O_RDONLY | O_CLOEXEC);
        while (readline(fd, line, sizeof(line)) > 0) {
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * size);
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
