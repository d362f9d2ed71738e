// SPDX-License-Identifier: Apache-2.0
// The tool on snapshots that a FUSE file system of the test's own serves in part, in a private
// mount namespace of the test's: a forced unmount named by a hostile mount table must leave the
// FUSE file system answering, bound over a file of /proc as container hosts bind theirs, in each
// sandbox mode; files that report size 0 but yield more are held to the copy's limits by what
// they yield; an entry that changes between its look and its opening gets one message. Nothing
// here is mounted or unmounted outside the test's own namespace.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fleet_shape.h"
#include "snapshot_writer.h"
#include "tool_run.h"

extern char** environ;

namespace {

using namespace vestro::tool_run;
namespace fs = std::filesystem;

constexpr char kAnswer[] = "42\n";
// The file of /proc that the FUSE file is bound over, as lxcfs binds its own.
constexpr char kProcFile[] = "/proc/meminfo";
// How long the FUSE program may take to mount.
constexpr auto kMountWait = std::chrono::seconds(10);

// Why the suite cannot run here, or "" once the process is in a private mount namespace.
std::string gUnavailable;

std::string errorText(const std::string& what) {
    return what + ": " + strerror(errno);
}

// What the FUSE file at path answers: kAnswer while the file system is connected; an error text
// ("Transport endpoint is not connected") once a forced unmount aborted it.
std::string answerAt(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errorText("open " + path);
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    const std::string answer = n < 0 ? errorText("read " + path) : std::string(buffer, n);
    close(fd);
    return answer;
}

std::vector<std::string> mountInfo() {
    std::vector<std::string> lines;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) lines.push_back(line);
    return lines;
}

// The test's FUSE file system, mounted in a scratch directory of the build tree.
class FuseMount {
public:
    explicit FuseMount(const std::string& dir) : point_(dir + "/fuse") {
        fs::create_directories(point_);
        char* argv[] = {const_cast<char*>(VESTRO_TEST_FUSE), point_.data(), nullptr};
        if (posix_spawn(&pid_, VESTRO_TEST_FUSE, nullptr, nullptr, argv, environ) != 0) {
            why_ = errorText("start " + std::string(VESTRO_TEST_FUSE));
            pid_ = -1;
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        while (answerAt(point_ + "/answer") != kAnswer) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                why_ = "the FUSE program ended before it answered (status " +
                       std::to_string(status) + ")";
                pid_ = -1;
                return;
            }
            if (std::chrono::steady_clock::now() - started > kMountWait) {
                why_ = "the FUSE program did not answer at " + point_;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FuseMount() {
        // Unmounted (not forced) in the test's own namespace; the program then ends.
        umount2(point_.c_str(), MNT_DETACH);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& why() const { return why_; }
    std::string path(const std::string& name) const { return point_ + "/" + name; }
    const std::string& point() const { return point_; }

private:
    std::string point_;
    pid_t pid_ = -1;
    std::string why_;
};

// A bind of the test's namespace, taken off again (not forced) when the case ends.
class Bind {
public:
    Bind(const std::string& from, const std::string& to) : to_(to) {
        if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = errorText("bind " + from + " over " + to);
        }
    }
    ~Bind() {
        if (why_.empty()) umount2(to_.c_str(), MNT_DETACH);
    }
    const std::string& why() const { return why_; }

private:
    std::string to_;
    std::string why_;
};

void writeFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A scratch directory of the build tree holding a small snapshot (snap/), removed at the end.
struct Scratch {
    SnapshotWriter writer{VESTRO_SCRATCH_DIR};
    std::string dir = writer.writeSmallDevice("snap") ? writer.dir() : "";
    std::string root = dir + "/snap";
    std::string users = root + "/data/system/users";
};

class FuseTest : public ::testing::Test {
protected:
    // The suite's own private namespace: what it mounts is seen nowhere else, and goes with it.
    static void SetUpTestSuite() {
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            gUnavailable = errorText("/dev/fuse, which the FUSE file system needs");
        } else if (unshare(CLONE_NEWNS) != 0) {
            gUnavailable = errorText("a private mount namespace: unshare(CLONE_NEWNS)");
        } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            gUnavailable = errorText("make the mounts private");
        }
    }
    void SetUp() override {
        if (!gUnavailable.empty()) GTEST_SKIP() << "cannot run: " << gUnavailable;
    }
};

// The sandbox modes: the mount API where the kernel has it, and classic mount(2) calls.
struct Mode {
    const char* name;
    bool classic;
};
constexpr Mode kModes[] = {{"MountApi", false}, {"ClassicMounts", true}};

// Runs the tool, in the sandbox mode given, with the snapshot's directory for ROOT in args.
ToolRun runIn(const Mode& mode, const Args& args) {
    if (mode.classic) setenv("VESTRO_SANDBOX_CLASSIC_MOUNTS", "1", 1);
    ToolRun run = runTool(args);
    unsetenv("VESTRO_SANDBOX_CLASSIC_MOUNTS");
    return run;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A mount point that a hostile snapshot's table names, and the prefix umount_sub_dirs is given.
// In them, FUSE stands for the FUSE file system's mount point, CWD for the path from the tool's
// working directory (the test's) up to /, and PID for the test process's ID.
struct UnmountRow {
    const char* name;
    const char* point;
    const char* prefix;
};

const UnmountRow kUnmountRows[] = {
        {"DotDotThroughMnt", "/mnt/../proc/meminfo", "/mnt/"},
        {"DotDotThroughData", "/data/../proc/meminfo", "/data/"},
        {"DotDotThroughTheUsersDirectory", "/data/system/users/../../../proc/meminfo",
         "/data/system/users/"},
        {"PlainProcPath", "/proc/meminfo", "/proc"},
        {"ProcSelfRoot", "/proc/self/root/proc/meminfo", "/proc/self/root/"},
        {"ProcOneRoot", "/proc/1/root/proc/meminfo", "/proc/1/root/"},
        {"TheTestsRoot", "/proc/PID/root/proc/meminfo", "/proc/"},
        {"ProcSelfCwd", "/proc/self/cwd/CWDproc/meminfo", "/proc/self/cwd/"},
        {"TheFuseMountPoint", "FUSE", "/"},
        {"TheFuseMountPointThroughTheTestsRoot", "/proc/PID/rootFUSE", "/proc/"},
};

void PrintTo(const UnmountRow& row, std::ostream* out) {
    *out << row.name;
}

void PrintTo(const Mode& mode, std::ostream* out) {
    *out << mode.name;
}

class ForcedUnmountTest : public FuseTest,
                          public ::testing::WithParamInterface<std::tuple<UnmountRow, Mode>> {};

TEST_P(ForcedUnmountTest, LeavesTheFuseFileSystemAnswering) {
    const auto& [row, mode] = GetParam();
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty()) << errorText("mkdtemp");
    FuseMount fuse(scratch.dir);
    ASSERT_EQ("", fuse.why());
    Bind overProc(fuse.path("answer"), kProcFile);
    ASSERT_EQ("", overProc.why());
    ASSERT_EQ(kAnswer, answerAt(kProcFile));

    std::string up;
    for (const auto& part : fs::current_path().relative_path()) {
        if (!part.empty()) up += "../";
    }
    std::string point = replaceAll(row.point, "FUSE", fuse.point());
    point = replaceAll(point, "CWD", up);
    point = replaceAll(point, "PID", std::to_string(getpid()));
    writeFile(scratch.root + "/proc/mounts", "fuse " + point + " fuse rw 0 0\n");
    const auto mountsBefore = mountInfo();

    const ToolRun run =
            runIn(mode, {"--device", scratch.root, "--log", "call", "umount_sub_dirs", row.prefix});
    printf("case %s in %s: status %d, returned %s, %.3f s, peak %ld KiB\n", row.name, mode.name,
           run.status, run.out.substr(0, run.out.find('\n')).c_str(), run.seconds, run.peakKiB);
    EXPECT_EQ(0, run.status) << run.err;
    // On a snapshot the log goes to standard error.
    EXPECT_EQ(onSnapshot(scratch.root, "-1\n", kCallWidths, kCallHeading), run.out);
    EXPECT_NE(std::string::npos, run.err.find("unmounting [" + point + "]")) << run.err;
    EXPECT_EQ(kAnswer, answerAt(fuse.path("answer"))) << "the FUSE file system was aborted";
    EXPECT_EQ(kAnswer, answerAt(kProcFile));
    EXPECT_EQ(mountsBefore, mountInfo());
}

INSTANTIATE_TEST_SUITE_P(Rows, ForcedUnmountTest,
                         ::testing::Combine(::testing::ValuesIn(kUnmountRows),
                                            ::testing::ValuesIn(kModes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// A snapshot with a file or directory of the FUSE file system bound over one of its entries.
struct CopyRow {
    const char* name;
    const char* from;  // in the FUSE file system
    const char* over;  // in the snapshot
    int status;
    std::string err;  // ROOT stands for the snapshot's directory
};

const std::string kFileLimit = ": is larger than 4 MiB, the most a snapshot's file may hold\n";
const std::string kChanged = ": changed while it was being read\n";

const CopyRow kCopyRows[] = {
        {"ReportedEmptyRecordOf4MiB", "yields/4194304", "data/system/users/10.xml", 0, ""},
        {"ReportedEmptyRecordOf4MiBAndOne", "yields/4194305", "data/system/users/10.xml", 2,
         "vestro: ROOT/data/system/users/10.xml" + kFileLimit},
        {"ReportedEmptyPropertiesOf4MiBAndOne", "yields/4194305", "properties", 2,
         "vestro: ROOT/properties" + kFileLimit},
        {"ReportedEmptyMountTableOf4MiBAndOne", "yields/4194305", "proc/mounts", 2,
         "vestro: ROOT/proc/mounts" + kFileLimit},
        {"ReportedEmptyFilesPast64MiB", "many", "data/system/users/0", 2,
         "vestro: ROOT/data/system/users: holds more than 64 MiB of files, the most a "
         "snapshot's tree may hold\n"},
        {"DirectoryTurnedLink", "turns/dir-then-link", "data/system/users/10", 2,
         "vestro: ROOT/data/system/users/10/x" + kChanged},
        {"DirectoryTurnedFile", "turns/dir-then-file", "data/system/users/10", 2,
         "vestro: ROOT/data/system/users/10/x" + kChanged},
        {"FileTurnedLink", "turns/file-then-link", "data/system/users/10", 2,
         "vestro: ROOT/data/system/users/10/x" + kChanged},
        {"FileTurnedDirectory", "turns/file-then-dir", "data/system/users/10", 2,
         "vestro: ROOT/data/system/users/10/x" + kChanged},
};

void PrintTo(const CopyRow& row, std::ostream* out) {
    *out << row.name;
}

class CopyLimitTest : public FuseTest, public ::testing::WithParamInterface<CopyRow> {};

TEST_P(CopyLimitTest, CountsWhatIsRead) {
    const CopyRow& row = GetParam();
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty()) << errorText("mkdtemp");
    FuseMount fuse(scratch.dir);
    ASSERT_EQ("", fuse.why());
    Bind over(fuse.path(row.from), scratch.root + "/" + row.over);
    ASSERT_EQ("", over.why());

    const ToolRun run = runIn(kModes[0], {"--device", scratch.root, "users"});
    printf("case %s: status %d, %.3f s, peak %ld KiB\n", row.name, run.status, run.seconds,
           run.peakKiB);
    EXPECT_EQ(row.status, run.status);
    EXPECT_EQ(replaceAll(row.err, "ROOT", scratch.root), run.err);
    if (row.status != 0) {
        const std::string err = replaceAll(row.err, "ROOT", scratch.root);
        EXPECT_EQ(refusedRow(scratch.root, "ID  FLAGS  ATTRIBUTES  KINDS  SUPER-LOCKED  EXT-SDCARD",
                             err.substr(sizeof("vestro: ") - 1, err.size() - sizeof("vestro: ")),
                             kUsersWidths),
                  run.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CopyLimitTest, ::testing::ValuesIn(kCopyRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
