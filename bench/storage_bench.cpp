// SPDX-License-Identifier: Apache-2.0
// What the mount-table readings cost: on tables of the benchmark's own making, laid over /proc for
// the time of one case (ordinary ones from 50 to 10000 lines, and hard ones), beside a plain line
// splitter; and on the kernel's own table, with 2000 mounts made in the sandbox, beside a plain
// read of it; isMountedPath on tables of long lines also beside a splitter that reads them in its
// pieces. Then what the encryption-state query costs on its two paths.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include <android-base/file.h>
#include <android-base/stringprintf.h>
#include <cutils/properties.h>
#include <vestro/vestro.h>

#include "floor.h"
#include "sandbox.h"

// "ro.crypto.type" cannot change once set in the host's store, and the two encryption cases need
// it set two ways in whichever order they run: this program answers that one key itself and hands
// every other to the host's store.
namespace {
std::atomic<const char*> cryptoType{nullptr};
}  // namespace

extern "C" int property_get(const char* key, char* value, const char* defaultValue) {
    using PropertyGet = int (*)(const char*, char*, const char*);
    static const auto hostGet = reinterpret_cast<PropertyGet>(dlsym(RTLD_NEXT, "property_get"));
    if (strcmp(key, "ro.crypto.type") != 0) return hostGet(key, value, defaultValue);
    const char* source = cryptoType.load() != nullptr ? cryptoType.load() : defaultValue;
    if (source == nullptr) {
        value[0] = '\0';
        return 0;
    }
    strcpy(value, source);
    return static_cast<int>(strlen(value));
}

namespace {

using android::base::StringPrintf;
using vestro::bench::againstFloor;
using vestro::bench::kNoTarget;
using vestro::sandbox::mountPoints;

void lookUp(benchmark::State& state, const std::string& path) {
    state.counters["table_entries"] = static_cast<double>(mountPoints().size());
    if (isMountedPath(path.c_str()) != 1) state.SkipWithError("the path is not in the table");
    for (auto _ : state) benchmark::DoNotOptimize(isMountedPath(path.c_str()));
}

void BM_IsMountedPathFirstEntry(benchmark::State& state) {
    lookUp(state, mountPoints().front());
}
BENCHMARK(BM_IsMountedPathFirstEntry);

void BM_IsMountedPathLastEntry(benchmark::State& state) {
    lookUp(state, mountPoints().back());
}
BENCHMARK(BM_IsMountedPathLastEntry);

// The least any reader of the table pays: open, reads of the library's block, a page, to the end,
// close.
void readTable() {
    char block[4096];
    int fd = open("/proc/mounts", O_RDONLY | O_CLOEXEC);
    while (read(fd, block, sizeof(block)) > 0) {
    }
    close(fd);
    benchmark::DoNotOptimize(block);
}

// The least a reader of the table's lines pays: reads of a page, memchr() for each line's end, and
// each line's second field compared with the text, whole or as a prefix, until a whole match. A
// line is judged as soon as the block holds its second field, and the rest of it is passed over:
// only the start of a line whose second field the block cuts is carried to the block's front. A
// line whose first field fills the block is judged on what the block holds.
bool splitTable(std::string_view text, bool asPrefix) {
    char block[4096];
    int fd = open("/proc/mounts", O_RDONLY | O_CLOEXEC);
    // The second field of the bytes of a line, which end it where whole; false where the bytes
    // end within the first two fields of a line that goes on.
    const auto secondField = [](const char* line, size_t length, bool whole,
                                std::string_view* item) {
        const char* space = static_cast<const char*>(memchr(line, ' ', length));
        if (space == nullptr) {
            *item = {};
            return whole;
        }
        const char* field = space + 1;
        const size_t rest = static_cast<size_t>(line + length - field);
        const char* fieldEnd = static_cast<const char*>(memchr(field, ' ', rest));
        if (fieldEnd == nullptr && !whole) return false;
        *item = {field, fieldEnd ? static_cast<size_t>(fieldEnd - field) : rest};
        return true;
    };
    const auto matches = [&](std::string_view item) {
        return asPrefix ? item.substr(0, text.size()) == text : item == text;
    };
    size_t begin = 0;
    size_t end = 0;
    // Whether the line that the block's bytes from begin go on with was judged already.
    bool judged = false;
    int found = 0;
    std::string_view item;
    for (;;) {
        while (begin < end) {
            const char* start = block + begin;
            const char* newline = static_cast<const char*>(memchr(start, '\n', end - begin));
            if (newline == nullptr) break;
            const size_t length = static_cast<size_t>(newline - start);
            if (!judged && secondField(start, length, true, &item) && matches(item)) {
                ++found;
                if (!asPrefix) goto done;
            }
            judged = false;
            begin += length + 1;
        }
        if (!judged && begin < end) {
            const bool fillsBlock = begin == 0 && end == sizeof(block);
            if (secondField(block + begin, end - begin, fillsBlock, &item)) {
                judged = true;
                if (matches(item)) {
                    ++found;
                    if (!asPrefix) goto done;
                }
            }
        }
        if (judged) begin = end;
        if (begin > 0) {
            memmove(block, block + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        const ssize_t n = read(fd, block + end, sizeof(block) - end);
        if (n <= 0) break;
        end += static_cast<size_t>(n);
    }
done:
    close(fd);
    benchmark::DoNotOptimize(found);
    return found > 0;
}

// The least a reader of the table in isMountedPath's pieces pays: reads of a page, and pieces of at
// most 1023 bytes, each up to and including a newline where one comes first, found with memchr()
// and each judged as a line of its own: its first field ends at a space or after 255 bytes, and
// its second field, less the piece's last byte, is compared with the text. A piece that the block
// cuts is carried to the block's front, as the pieces must lie whole in the block to be read so.
bool splitPieces(std::string_view text) {
    constexpr size_t kPiece = 1023;
    constexpr size_t kField = 255;
    char block[4096];
    int fd = open("/proc/mounts", O_RDONLY | O_CLOEXEC);
    size_t begin = 0;
    size_t end = 0;
    size_t searched = 0;  // bytes from begin known to hold no newline
    bool atEnd = false;
    bool found = false;
    while (!found) {
        const char* start = block + begin;
        const size_t window = std::min(end - begin, kPiece);
        size_t length = 0;
        if (const void* newline = memchr(start + searched, '\n', window - searched)) {
            length = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
        } else if (window == kPiece || (atEnd && window > 0)) {
            length = window;
        } else if (atEnd) {
            break;
        } else {
            searched = window;
            memmove(block, start, end - begin);
            end -= begin;
            begin = 0;
            const ssize_t n = read(fd, block + end, sizeof(block) - end);
            if (n > 0) end += static_cast<size_t>(n);
            atEnd = n <= 0;
            continue;
        }
        begin += length;
        searched = 0;
        const std::string_view piece(start, length - 1);
        const size_t firstLength = std::min(piece.size(), kField);
        const void* space = memchr(piece.data(), ' ', firstLength);
        const size_t at = space ? static_cast<size_t>(static_cast<const char*>(space) - start) + 1
                                : firstLength;
        if (at >= piece.size()) continue;
        const std::string_view field = piece.substr(at, text.size() + 1);
        found = field.substr(0, field.find(' ')) == text;
    }
    close(fd);
    benchmark::DoNotOptimize(found);
    return found;
}

// A prefix under which nothing is mounted: the whole table is read, and nothing unmounted.
constexpr char kNoSuchPrefix[] = "/nowhere/";

// A table in the kernel's format of the given number of lines, a device's kinds of mounts by turns;
// lastMountPoint, where given, is set to the last line's.
std::string ordinaryTable(int lines, std::string* lastMountPoint = nullptr) {
    const char* const kinds[] = {
            "/dev/fuse /mnt/user/%d/emulated fuse "
            "rw,lazytime,nosuid,nodev,noexec,noatime,user_id=0,group_id=0,allow_other 0 0\n",
            "tmpfs /mnt/runtime/%d tmpfs "
            "rw,seclabel,nosuid,nodev,noexec,relatime,size=3791428k,nr_inodes=947857,mode=755 "
            "0 0\n",
            "/dev/block/dm-8 /data/media/%d f2fs "
            "rw,lazytime,seclabel,nosuid,nodev,noatime,background_gc=on,discard 0 0\n",
    };
    const char* const points[] = {"/mnt/user/%d/emulated", "/mnt/runtime/%d", "/data/media/%d"};
    std::string table;
    for (int i = 0; i < lines; ++i) table += StringPrintf(kinds[i % 3], i);
    if (lastMountPoint != nullptr)
        *lastMountPoint = StringPrintf(points[(lines - 1) % 3], lines - 1);
    return table;
}

// Lines of the given length, their newline included, whose options run to the text near their end.
std::string longLines(int lines, size_t length, const std::string& text) {
    std::string table;
    const std::string end = ",upper=" + text + " 0 0\n";
    const std::string option = ",nr_inodes=947857";
    for (int i = 0; i < lines; ++i) {
        std::string line = StringPrintf("tmpfs /mnt/pad/%d tmpfs rw,seclabel", i);
        while (line.size() + option.size() + end.size() <= length) line += option;
        if (line.size() + end.size() < length) {
            line += "," + std::string(length - line.size() - end.size() - 1, 'x');
        }
        table += line + end;
    }
    return table;
}

// A table laid over /proc/mounts for the time of one case.
class TableFile {
public:
    explicit TableFile(const std::string& table) {
        std::string why;
        covered_ = vestro::sandbox::mountTmpfs("/proc", &why);
        written_ = covered_ && android::base::WriteStringToFile(table, "/proc/mounts");
    }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    ~TableFile() {
        if (covered_) umount2("/proc", MNT_DETACH);
    }

    bool ok() const { return written_; }

private:
    bool covered_ = false;
    bool written_ = false;
};

// Both scans beside the line splitter on the same table and the same text.
constexpr double kAgainstSplitter = 1.3;

void isMountedPathOnTable(benchmark::State& state, const std::string& table,
                          const std::string& path, double target) {
    TableFile file(table);
    const int expected = splitTable(path, false) ? 1 : 0;
    if (!file.ok() || isMountedPath(path.c_str()) != expected) {
        state.SkipWithError("the table file does not read as the splitter reads it");
    }
    againstFloor(
            state, target, [&path] { benchmark::DoNotOptimize(isMountedPath(path.c_str())); },
            [&path] { splitTable(path, false); });
}

void umountSubDirsOnTable(benchmark::State& state, const std::string& table,
                          const std::string& prefix, double target) {
    TableFile file(table);
    if (!file.ok() || splitTable(prefix, true)) state.SkipWithError("the prefix matches");
    againstFloor(
            state, target, [&prefix] { benchmark::DoNotOptimize(umount_sub_dirs(prefix.c_str())); },
            [&prefix] { splitTable(prefix, true); });
}

// isMountedPath for the table's last mount point, and umount_sub_dirs for a prefix that matches
// none, on ordinary tables of 50 to 10000 lines.
void BM_IsMountedPathTableFile(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    std::string last;
    const std::string table = ordinaryTable(lines, &last);
    isMountedPathOnTable(state, table, last, lines == 2000 ? kAgainstSplitter : kNoTarget);
}
BENCHMARK(BM_IsMountedPathTableFile)->Arg(50)->Arg(500)->Arg(2000)->Arg(10000)->UseManualTime();

void BM_UmountSubDirsTableFile(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    umountSubDirsOnTable(state, ordinaryTable(lines), kNoSuchPrefix,
                         lines == 2000 ? kAgainstSplitter : kNoTarget);
}
BENCHMARK(BM_UmountSubDirsTableFile)->Arg(50)->Arg(500)->Arg(2000)->Arg(10000)->UseManualTime();

// Tables that cost a reader that rescans: text in every line that is never the mount point, text in
// half the lines, lines just under and just over the 4 KB block and of 15 KB with the text near
// their end, four 1 MB lines before an ordinary table, and one line of 64 MiB of NULs, which only a
// hostile file or a snapshot holds, beside the same line of x. Each scan reads the whole table.
struct HardTable {
    const char* name;
    std::string (*make)();
    const char* text;
    bool longLines = false;  // lines longer than isMountedPath's pieces
};

const HardTable kHardTables[] = {
        {"rw in every line", [] { return ordinaryTable(2000); }, "rw"},
        {"/emulated in half the lines",
         [] {
             std::string table;
             for (int i = 0; i < 2000; ++i) {
                 table += i % 2 == 0 ? StringPrintf(
                                               "/dev/fuse /mnt/user/%d/emulated fuse "
                                               "rw,nosuid,nodev,noexec,noatime 0 0\n",
                                               i)
                                     : StringPrintf(
                                               "/dev/block/dm-8 /data/media/%d f2fs "
                                               "rw,seclabel,nosuid,nodev,noatime 0 0\n",
                                               i);
             }
             return table;
         },
         "/emulated"},
        {"2000 lines just under 4 KB", [] { return longLines(2000, 4088, "/mnt/target"); },
         "/mnt/target", true},
        {"2000 lines just over 4 KB", [] { return longLines(2000, 4104, "/mnt/target"); },
         "/mnt/target", true},
        {"200 lines of 15 KB", [] { return longLines(200, 15 * 1024, "/mnt/target"); },
         "/mnt/target", true},
        {"four 1 MB lines first",
         [] { return longLines(4, 1024 * 1024, "/mnt/target") + ordinaryTable(2000); },
         "/mnt/target", true},
        {"one 64 MiB line of NULs", [] { return std::string(64 << 20, '\0') + "\n"; },
         "/mnt/target", true},
        {"one 64 MiB line of x", [] { return std::string(64 << 20, 'x') + "\n"; }, "/mnt/target",
         true},
};

// isMountedPath on a table of long lines beside the splitter that reads it in the same pieces, the
// work the line splitter passes over: each piece of a long line is a line of its own.
void BM_IsMountedPathAgainstPieces(benchmark::State& state, const HardTable* table) {
    TableFile file(table->make());
    const std::string path = table->text;
    if (!file.ok() || isMountedPath(path.c_str()) != (splitPieces(path) ? 1 : 0)) {
        state.SkipWithError("the table file does not read as the piece splitter reads it");
    }
    againstFloor(
            state, kNoTarget, [&path] { benchmark::DoNotOptimize(isMountedPath(path.c_str())); },
            [&path] { splitPieces(path); });
}

void BM_IsMountedPathHardTable(benchmark::State& state, const HardTable& table) {
    isMountedPathOnTable(state, table.make(), table.text, kAgainstSplitter);
}

void BM_UmountSubDirsHardTable(benchmark::State& state, const HardTable& table) {
    umountSubDirsOnTable(state, table.make(), table.text, kAgainstSplitter);
}

const bool kHardTablesRegistered = [] {
    for (const HardTable& table : kHardTables) {
        benchmark::RegisterBenchmark(
                (std::string("BM_IsMountedPathHardTable/") + table.name).c_str(),
                BM_IsMountedPathHardTable, table)
                ->UseManualTime();
        if (table.longLines) {
            benchmark::RegisterBenchmark(
                    (std::string("BM_IsMountedPathAgainstPieces/") + table.name).c_str(),
                    BM_IsMountedPathAgainstPieces, &table)
                    ->UseManualTime();
        }
        benchmark::RegisterBenchmark(
                (std::string("BM_UmountSubDirsHardTable/") + table.name).c_str(),
                BM_UmountSubDirsHardTable, table)
                ->UseManualTime();
    }
    return true;
}();

// 2000 mounts of the benchmark's own in the kernel's table, gone with their parent at the end of
// the case.
class KernelMounts {
public:
    static constexpr int kMounts = 2000;

    KernelMounts() {
        std::string why;
        mkdir(kParent, 0755);
        ok_ = vestro::sandbox::mountTmpfs(kParent, &why);
        for (int i = 0; ok_ && i < kMounts; ++i) {
            const std::string path = StringPrintf("%s/%d", kParent, i);
            ok_ = mkdir(path.c_str(), 0755) == 0 &&
                  mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") == 0;
            last_ = path;
        }
    }
    KernelMounts(const KernelMounts&) = delete;
    KernelMounts& operator=(const KernelMounts&) = delete;
    ~KernelMounts() { umount2(kParent, MNT_DETACH); }

    bool ok() const { return ok_; }
    const std::string& lastMountPoint() const { return last_; }

private:
    static constexpr char kParent[] = "/data/mounts";
    bool ok_ = false;
    std::string last_;
};

// On the kernel's own table, which it writes out afresh a page at each read, both scans beside a
// plain read of it.
constexpr double kAgainstRead = 1.05;

void BM_IsMountedPathKernelTable(benchmark::State& state) {
    KernelMounts mounts;
    const std::string path = mounts.lastMountPoint();
    if (!mounts.ok() || isMountedPath(path.c_str()) != 1) {
        state.SkipWithError("the kernel's table does not list the mounts made");
    }
    state.counters["table_entries"] = static_cast<double>(mountPoints().size());
    againstFloor(
            state, kAgainstRead, [&path] { benchmark::DoNotOptimize(isMountedPath(path.c_str())); },
            readTable);
}
BENCHMARK(BM_IsMountedPathKernelTable)->UseManualTime();

void BM_UmountSubDirsKernelTable(benchmark::State& state) {
    KernelMounts mounts;
    if (!mounts.ok()) state.SkipWithError("the mounts could not be made");
    state.counters["table_entries"] = static_cast<double>(mountPoints().size());
    againstFloor(
            state, kAgainstRead, [] { benchmark::DoNotOptimize(umount_sub_dirs(kNoSuchPrefix)); },
            readTable);
}
BENCHMARK(BM_UmountSubDirsKernelTable)->UseManualTime();

// Device encryption: "ro.crypto.type" unset, so "vold.decrypt" is read too and a debug line goes
// out (the host's log drops it).
void BM_IsOdeInProgressTwoReads(benchmark::State& state) {
    cryptoType = nullptr;
    property_set("vold.decrypt", "trigger_restart_min_framework");
    for (auto _ : state) benchmark::DoNotOptimize(isOdeInProgress());
}
BENCHMARK(BM_IsOdeInProgressTwoReads);

// File-based encryption answers after one read.
void BM_IsOdeInProgressFileBased(benchmark::State& state) {
    cryptoType = "file";
    for (auto _ : state) benchmark::DoNotOptimize(isOdeInProgress());
    cryptoType = nullptr;
}
BENCHMARK(BM_IsOdeInProgressFileBased);

}  // namespace
