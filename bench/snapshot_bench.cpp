// What the tool costs on a device snapshot, in time and in peak resident memory, from the example
// device to the largest snapshot it copies and the ones it must refuse at once: a 2 GiB sparse
// record file and 1900 nested directories. The tool must stay well under 32 MiB resident and answer
// or refuse each within a second.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

extern char** environ;

namespace {

const std::string kExampleDevice = std::string(VESTRO_SOURCE_DIR) + "/examples/device";

// The tool's peak resident memory in KiB. posix_spawn starts it without copying this process, so
// the figure is the tool's own, at most this small process's on top.
long runTool(const std::string& snapshot, int* status) {
    const char* argv[] = {VESTRO_TOOL, "--device", snapshot.c_str(), "users", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    rusage usage = {};
    *status = -1;
    if (posix_spawn(&pid, VESTRO_TOOL, &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        wait4(pid, status, 0, &usage);
    }
    posix_spawn_file_actions_destroy(&actions);
    return usage.ru_maxrss;
}

// A scratch snapshot, made from the example device, removed at the end.
class Snapshot {
public:
    Snapshot() {
        const char* tmp = getenv("TMPDIR");
        dir_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vestro-bench-XXXXXX";
        if (mkdtemp(dir_.data()) == nullptr) {
            dir_.clear();
            return;
        }
        const std::string copy = "cp -R '" + kExampleDevice + "/.' '" + dir_ + "'";
        if (system(copy.c_str()) != 0) dir_.clear();
    }
    ~Snapshot() {
        if (dir_.empty()) return;
        nftw(
                dir_.c_str(),
                [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    const std::string& dir() const { return dir_; }
    std::string users() const { return dir_ + "/data/system/users"; }

private:
    std::string dir_;
};

void measure(benchmark::State& state, const std::string& snapshot, int expectedStatus) {
    if (snapshot.empty()) {
        state.SkipWithError("the snapshot could not be made");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        int status = 0;
        peak = std::max(peak, runTool(snapshot, &status));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) {
            state.SkipWithError("the tool ended otherwise than expected");
            return;
        }
    }
    state.counters["peak_rss_KiB"] = static_cast<double>(peak);
}

void BM_ExampleDevice(benchmark::State& state) {
    measure(state, kExampleDevice, 0);
}
BENCHMARK(BM_ExampleDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

// 15 record-sized files of 4 MiB each: 60 MiB copied, a block at a time.
void BM_SixtyMebibytesOfFiles(benchmark::State& state) {
    Snapshot snapshot;
    // Written a block at a time, so that this process stays small: the tool's figure includes it.
    const std::string block(64 << 10, 'x');
    for (int i = 0; i < 15 && !snapshot.dir().empty(); ++i) {
        FILE* file = fopen((snapshot.users() + "/big" + std::to_string(i)).c_str(), "we");
        if (file == nullptr) return state.SkipWithError("cannot write the fixture");
        for (int k = 0; k < 64; ++k) fwrite(block.data(), 1, block.size(), file);
        fclose(file);
    }
    measure(state, snapshot.dir(), 0);
}
BENCHMARK(BM_SixtyMebibytesOfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SparseRecordOf2GiB(benchmark::State& state) {
    Snapshot snapshot;
    if (!snapshot.dir().empty() &&
        truncate((snapshot.users() + "/13.xml").c_str(), off_t{2} << 30) != 0) {
        return state.SkipWithError("cannot make the sparse file");
    }
    measure(state, snapshot.dir(), 1);
}
BENCHMARK(BM_SparseRecordOf2GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NineteenHundredNestedDirectories(benchmark::State& state) {
    Snapshot snapshot;
    int dir = open(snapshot.users().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 1900 && dir >= 0; ++i) {
        mkdirat(dir, "d", 0755);
        int next = openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    if (dir < 0) return state.SkipWithError("cannot make the nested directories");
    close(dir);
    measure(state, snapshot.dir(), 1);
}
BENCHMARK(BM_NineteenHundredNestedDirectories)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
