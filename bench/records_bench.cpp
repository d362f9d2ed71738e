// SPDX-License-Identifier: Apache-2.0
// What a record lookup costs over a realistic record file, which the lookups read a block at a
// time, against the callers' readline(), which reads the same file a system call a byte; and each
// lookup beside the least that reading the file costs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include <android/log.h>
#include <vestro/vestro.h>

#include "base/text_search.h"
#include "floor.h"
#include "record_file.h"

namespace {

using vestro::bench::againstFloor;
using vestro::bench::KeyAt;
using vestro::bench::kNoTarget;
using vestro::bench::recordPath;
using vestro::bench::RecordShape;
using vestro::bench::writePersonaRecord;
using vestro::bench::writeUserFile;

constexpr int kUser = 10;
constexpr size_t kKB = 1024;

void BM_GetUserFlagsXml(benchmark::State& state) {
    writePersonaRecord(kUser);
    for (auto _ : state) benchmark::DoNotOptimize(getUserFlagsXml(kUser));
}
BENCHMARK(BM_GetUserFlagsXml);

// The attributes stand on the same line as the flags: the same lines are read.
void BM_GetUserAttributes(benchmark::State& state) {
    writePersonaRecord(kUser);
    for (auto _ : state) benchmark::DoNotOptimize(getUserAttributes(kUser));
}
BENCHMARK(BM_GetUserAttributes);

// The same lookup done by a caller with readline() and parse_token(): a read() a byte.
void BM_GetUserFlagsBytewise(benchmark::State& state) {
    writePersonaRecord(kUser);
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
    const size_t size = writePersonaRecord(kUser);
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

// The least any reader of a record pays: open, one read, close.
void openReadClose(const char* path) {
    char buffer[16 * kKB];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(read(fd, buffer, sizeof(buffer)));
    close(fd);
}

// The least a search of a large file pays: the file read whole, then one search for the key.
void readAndSearch(const char* path, const char* key, std::vector<char>* buffer) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    size_t length = 0;
    ssize_t n;
    while ((n = read(fd, buffer->data() + length, buffer->size() - 1 - length)) > 0) length += n;
    (*buffer)[length] = '\0';
    benchmark::DoNotOptimize(strstr(buffer->data(), key));
    close(fd);
}

// The lookups that read a number from a persona's record, with the key each searches for and the
// number that the benchmark's records hold.
struct Lookup {
    const char* name;
    int (*call)(int);
    const char* key;
    int value;
};

const Lookup kLookups[] = {
        {"getUserFlagsXml", getUserFlagsXml, "flags=", 48},
        {"getUserAttributes", getUserAttributes, "attributes=", 128},
};

struct Shape {
    const char* name;
    RecordShape shape;
};

const Shape kShapes[] = {
        {"restriction lines", RecordShape::kRestrictions},
        {"entry lines", RecordShape::kEntries},
        {"attribute-dense lines", RecordShape::kAttributeDense},
};

// A 3 KB record, the size of a persona's with a few policies set, its key near the top or near the
// end, beside open, one read and close.
void recordOf3KB(benchmark::State& state, const Lookup& lookup, RecordShape shape, KeyAt keyAt) {
    writeUserFile(recordPath(kUser), vestro::bench::sizedRecord(kUser, 3 * kKB, keyAt, shape));
    const std::string path = recordPath(kUser);
    if (lookup.call(kUser) != lookup.value) state.SkipWithError("the record holds no value");
    againstFloor(
            state, keyAt == KeyAt::kTop ? 1.1 : 1.2,
            [&lookup] { benchmark::DoNotOptimize(lookup.call(kUser)); },
            [&path] { openReadClose(path.c_str()); });
}

// A 100 KB record, its key near the end, beside the file read whole and searched once for the key.
void recordOf100KB(benchmark::State& state, const Lookup& lookup, RecordShape shape) {
    const size_t size = 100 * kKB;
    const std::string path = recordPath(kUser);
    writeUserFile(path, vestro::bench::sizedRecord(kUser, size, KeyAt::kLate, shape));
    if (lookup.call(kUser) != lookup.value) state.SkipWithError("the record holds no value");
    std::vector<char> buffer(size + kKB);
    againstFloor(
            state, 2.0, [&lookup] { benchmark::DoNotOptimize(lookup.call(kUser)); },
            [&] { readAndSearch(path.c_str(), lookup.key, &buffer); });
    state.SetBytesProcessed(state.iterations() * size);
}

// Every lookup on every shape of record: 3 KB with the key near the top and near the end, and
// 100 KB with the key near the end.
const bool kRecordShapesRegistered = [] {
    for (const Shape& shape : kShapes) {
        for (const Lookup& lookup : kLookups) {
            const std::string name =
                    std::string("BM_RecordShape/") + shape.name + "/" + lookup.name + "/";
            benchmark::RegisterBenchmark((name + "3KB key top").c_str(), recordOf3KB, lookup,
                                         shape.shape, KeyAt::kTop)
                    ->UseManualTime();
            benchmark::RegisterBenchmark((name + "3KB key late").c_str(), recordOf3KB, lookup,
                                         shape.shape, KeyAt::kLate)
                    ->UseManualTime();
            benchmark::RegisterBenchmark((name + "100KB key late").c_str(), recordOf100KB, lookup,
                                         shape.shape)
                    ->UseManualTime();
        }
    }
    return true;
}();

// The lookups' search beside the C library's memmem(), over a 100 KB record in memory, block by
// block as the lookups read it, the key in the last: what the hand-written search is worth.
void searchAgainstMemmem(benchmark::State& state, const Lookup& lookup, RecordShape shape) {
    const std::string record = vestro::bench::sizedRecord(kUser, 100 * kKB, KeyAt::kLate, shape);
    const std::string_view key(lookup.key);
    // The reader's block, one byte of it unread; a key that a block cuts is whole in the next.
    constexpr size_t kBlock = 8191;
    const auto searchBlocks = [&](auto search) {
        const char* hit = nullptr;
        for (size_t at = 0; at < record.size() && hit == nullptr; at += kBlock - key.size()) {
            hit = search(std::string_view(record).substr(at, kBlock));
        }
        benchmark::DoNotOptimize(hit);
        return hit;
    };
    const auto findText = [&] {
        return searchBlocks([&](std::string_view block) { return vestro::findText(block, key); });
    };
    const auto byMemmem = [&] {
        return searchBlocks([&](std::string_view block) {
            return static_cast<const char*>(
                    ::memmem(block.data(), block.size(), key.data(), key.size()));
        });
    };
    if (findText() == nullptr || findText() != byMemmem()) {
        state.SkipWithError("the searches differ");
    }
    againstFloor(state, kNoTarget, findText, byMemmem);
}

const bool kSearchesRegistered = [] {
    for (const Shape& shape : kShapes) {
        for (const Lookup& lookup : kLookups) {
            benchmark::RegisterBenchmark(
                    (std::string("BM_SearchAgainstMemmem/") + shape.name + "/" + lookup.key)
                            .c_str(),
                    searchAgainstMemmem, lookup, shape.shape)
                    ->UseManualTime();
        }
    }
    return true;
}();

// Records of 1, 10 and 100 KB of restriction lines, the flags near the end: how the cost grows with
// the file.
void BM_RecordLookupKeyLate(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) * kKB;
    const std::string path = recordPath(kUser);
    writeUserFile(path, vestro::bench::sizedRecord(kUser, size, KeyAt::kLate));
    if (getUserFlagsXml(kUser) != 48) state.SkipWithError("the record holds no flags");
    std::vector<char> buffer(size + kKB);
    againstFloor(
            state, kNoTarget, [] { benchmark::DoNotOptimize(getUserFlagsXml(kUser)); },
            [&] { readAndSearch(path.c_str(), "flags=", &buffer); });
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_RecordLookupKeyLate)->Arg(1)->Arg(10)->Arg(100)->UseManualTime();

// The lookup reads through an 8192-byte block, 8191 bytes a read: beside the same reads and one
// search of each block, what the search and the carried-over lines cost apart from the reads.
void BM_RecordLookupKeyLateLineBlocks(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) * kKB;
    const std::string path = recordPath(kUser);
    writeUserFile(path, vestro::bench::sizedRecord(kUser, size, KeyAt::kLate));
    if (getUserFlagsXml(kUser) != 48) state.SkipWithError("the record holds no flags");
    againstFloor(
            state, kNoTarget, [] { benchmark::DoNotOptimize(getUserFlagsXml(kUser)); },
            [&path] {
                char block[8192];
                int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                ssize_t n;
                while ((n = read(fd, block, sizeof(block) - 1)) > 0) {
                    block[n] = '\0';
                    if (strstr(block, "flags=") != nullptr) break;
                }
                close(fd);
            });
}
BENCHMARK(BM_RecordLookupKeyLateLineBlocks)->Arg(100)->UseManualTime();

// A read() a byte costs some 700 ns here; run against itself, the bare loop reads 1.00 to 1.02.
constexpr double kNoSlowerThan = 1.01;

// The exported readline() against a bare loop of one-byte reads over the same 3 KB record.
void BM_ReadlineAgainstBareLoop(benchmark::State& state) {
    const std::string path = recordPath(kUser);
    writeUserFile(path, vestro::bench::sizedRecord(kUser, 3 * kKB, KeyAt::kLate));
    char line[5120];
    againstFloor(
            state, kNoSlowerThan,
            [&] {
                int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                while (readline(fd, line, sizeof(line)) > 0) {
                }
                close(fd);
            },
            [&] {
                int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                size_t at = 0;
                while (read(fd, line + at, 1) == 1) {
                    at = line[at] == '\n' ? 0 : at + 1;
                }
                close(fd);
                benchmark::DoNotOptimize(line);
            });
}
BENCHMARK(BM_ReadlineAgainstBareLoop)->UseManualTime();

// The persona list of 1, 10 and 200 personas, beside the file read whole and searched for every
// "user id=", each ID read and logged as the library logs it.
void BM_ScanLegacyPersonas(benchmark::State& state) {
    const int personas = static_cast<int>(state.range(0));
    const std::string list = vestro::bench::personaList(personas);
    writeUserFile(vestro::bench::kPersonaListPath, list);
    std::vector<int> ids(static_cast<size_t>(personas));
    if (scanLegacyPersonas(ids.data(), ids.size()) != personas) {
        state.SkipWithError("the list does not read whole");
    }
    std::vector<char> buffer(list.size() + kKB);
    constexpr char kKey[] = "user id=";
    againstFloor(
            state, kNoTarget,
            [&] { benchmark::DoNotOptimize(scanLegacyPersonas(ids.data(), ids.size())); },
            [&] {
                readAndSearch(vestro::bench::kPersonaListPath, kKey, &buffer);
                for (const char* at = buffer.data(); (at = strstr(at, kKey)) != nullptr;) {
                    at += sizeof(kKey) - 1;
                    const int id = atoi(at + 1);
                    __android_log_buf_print(LOG_ID_SYSTEM, ANDROID_LOG_ERROR, "libvestro",
                                            "%s: %d\n", kKey, id);
                }
            });
}
BENCHMARK(BM_ScanLegacyPersonas)->Arg(1)->Arg(10)->Arg(200)->UseManualTime();

}  // namespace
