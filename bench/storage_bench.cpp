// What the mount-table readings cost, beside a plain read of the same table: tables of the
// benchmark's own making, laid over /proc for the time of one case, from 50 to 10000 lines; and
// the kernel's own table, with 2000 mounts made in the sandbox. Then what the encryption-state
// query costs on its two paths.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <android-base/file.h>
#include <android-base/properties.h>
#include <android-base/stringprintf.h>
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

// The least any reader of the table pays: open, reads of the library's block size to the end,
// close.
void readTable() {
    char block[16 * 1024];
    int fd = open("/proc/mounts", O_RDONLY | O_CLOEXEC);
    while (read(fd, block, sizeof(block)) > 0) {
    }
    close(fd);
    benchmark::DoNotOptimize(block);
}

// A prefix under which nothing is mounted: the whole table is read, and nothing unmounted.
constexpr char kNoSuchPrefix[] = "/nowhere/";

// A table file of the given number of lines at /proc/mounts, in the kernel's format, a device's
// kinds of mounts by turns, for the time of one case.
class TableFile {
public:
    explicit TableFile(int lines) {
        std::string why;
        covered_ = vestro::sandbox::mountTmpfs("/proc", &why);
        const char* const kinds[] = {
                "/dev/fuse /mnt/user/%d/emulated fuse "
                "rw,lazytime,nosuid,nodev,noexec,noatime,user_id=0,group_id=0,allow_other 0 0\n",
                "tmpfs /mnt/runtime/%d tmpfs "
                "rw,seclabel,nosuid,nodev,noexec,relatime,size=3791428k,nr_inodes=947857,mode=755 "
                "0 0\n",
                "/dev/block/dm-8 /data/media/%d f2fs "
                "rw,lazytime,seclabel,nosuid,nodev,noatime,background_gc=on,discard 0 0\n",
        };
        std::string table;
        for (int i = 0; i < lines; ++i) {
            last_ = i;
            table += StringPrintf(kinds[i % 3], i);
        }
        lastPoint_ = StringPrintf("/data/media/%d", lines - 1);
        if (lines % 3 == 1) lastPoint_ = StringPrintf("/mnt/user/%d/emulated", lines - 1);
        if (lines % 3 == 2) lastPoint_ = StringPrintf("/mnt/runtime/%d", lines - 1);
        written_ = covered_ && android::base::WriteStringToFile(table, "/proc/mounts");
    }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    ~TableFile() {
        if (covered_) umount2("/proc", MNT_DETACH);
    }

    bool ok() const { return written_; }
    const std::string& lastMountPoint() const { return lastPoint_; }

private:
    bool covered_ = false;
    bool written_ = false;
    int last_ = 0;
    std::string lastPoint_;
};

// isMountedPath for the table's last mount point, beside a plain read of the table file.
void BM_IsMountedPathTableFile(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    TableFile table(lines);
    const std::string path = table.lastMountPoint();
    if (!table.ok() || isMountedPath(path.c_str()) != 1) {
        state.SkipWithError("the table file does not list its last mount point");
    }
    againstFloor(
            state, lines == 2000 ? 2.0 : kNoTarget,
            [&path] { benchmark::DoNotOptimize(isMountedPath(path.c_str())); }, readTable);
}
BENCHMARK(BM_IsMountedPathTableFile)->Arg(50)->Arg(500)->Arg(2000)->Arg(10000)->UseManualTime();

void BM_UmountSubDirsTableFile(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    TableFile table(lines);
    if (!table.ok()) state.SkipWithError("no table file");
    againstFloor(
            state, lines == 2000 ? 2.0 : kNoTarget,
            [] { benchmark::DoNotOptimize(umount_sub_dirs(kNoSuchPrefix)); }, readTable);
}
BENCHMARK(BM_UmountSubDirsTableFile)->Arg(50)->Arg(500)->Arg(2000)->Arg(10000)->UseManualTime();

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

void BM_IsMountedPathKernelTable(benchmark::State& state) {
    KernelMounts mounts;
    const std::string path = mounts.lastMountPoint();
    if (!mounts.ok() || isMountedPath(path.c_str()) != 1) {
        state.SkipWithError("the kernel's table does not list the mounts made");
    }
    state.counters["table_entries"] = static_cast<double>(mountPoints().size());
    againstFloor(
            state, 1.1, [&path] { benchmark::DoNotOptimize(isMountedPath(path.c_str())); },
            readTable);
}
BENCHMARK(BM_IsMountedPathKernelTable)->UseManualTime();

void BM_UmountSubDirsKernelTable(benchmark::State& state) {
    KernelMounts mounts;
    if (!mounts.ok()) state.SkipWithError("the mounts could not be made");
    state.counters["table_entries"] = static_cast<double>(mountPoints().size());
    againstFloor(
            state, 1.1, [] { benchmark::DoNotOptimize(umount_sub_dirs(kNoSuchPrefix)); },
            readTable);
}
BENCHMARK(BM_UmountSubDirsKernelTable)->UseManualTime();

// Device encryption: "ro.crypto.type" unset, so "vold.decrypt" is read too and a debug line goes
// out (the host's log drops it).
void BM_IsOdeInProgressTwoReads(benchmark::State& state) {
    cryptoType = nullptr;
    android::base::SetProperty("vold.decrypt", "trigger_restart_min_framework");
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
