// SPDX-License-Identifier: Apache-2.0
// The fresh root, entered by a child process for each case, once with the mount API (where the
// kernel has it) and once with classic mount calls: the host's directories in view, the directory
// it was built over the host's again, a /data of its own, and nothing done inside seen outside.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <android-base/file.h>
#include <gtest/gtest.h>

#include "sandbox.h"

namespace vestro::sandbox {
namespace {

using Problems = std::vector<std::string>;

constexpr char kClassicSwitch[] = "VESTRO_SANDBOX_CLASSIC_MOUNTS";

struct Mode {
    const char* name;
    bool classic;
};
constexpr Mode kModes[] = {{"the mount API", false}, {"classic mount calls", true}};

struct Outcome {
    std::string unavailable;  // why the child could not enter its fresh root
    Problems problems;
};

// Runs check in a child process that has entered its fresh root first, with the calls of mode,
// TMPDIR set to tmpdir (unset where null) and the working directory cwd (where given), and gives
// what it found wrong. before, where given, runs in the child first; enter, where given, enters
// the root in place of enterFreshRoot.
Outcome inFreshRoot(const Mode& mode, const char* tmpdir, const char* cwd,
                    const std::function<Problems()>& check,
                    const std::function<std::string()>& before = {},
                    const std::function<bool(std::string*)>& enter = enterFreshRoot) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {"", {"pipe2 failed"}};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (mode.classic) setenv(kClassicSwitch, "1", 1);
        if (tmpdir == nullptr) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", tmpdir, 1);
        }
        if (cwd != nullptr && chdir(cwd) != 0) _exit(2);
        std::string why = before ? before() : "";
        std::string out;
        if (!why.empty()) {
            out = "cannot set up: " + why + "\n";
        } else if (!enter(&why)) {
            out = "unavailable\n" + why;
        } else {
            for (const std::string& problem : check()) out += problem + "\n";
        }
        _exit(android::base::WriteFully(fds[1], out.data(), out.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    android::base::ReadFdToString(fds[0], &out);
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {"", {"the child did not finish: status " + std::to_string(status)}};
    }
    if (out.starts_with("unavailable\n")) return {out.substr(12), {}};
    Outcome outcome;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        outcome.problems.push_back(out.substr(start, end - start));
    }
    return outcome;
}

// Checks each mode; skips where the fresh root cannot be had.
void expectInEachMode(const char* tmpdir, const std::function<Problems()>& check,
                      const char* cwd = nullptr) {
    for (const Mode& mode : kModes) {
        Outcome outcome = inFreshRoot(mode, tmpdir, cwd, check);
        if (!outcome.unavailable.empty()) {
            GTEST_SKIP() << "no private mount namespace: " << outcome.unavailable;
        }
        EXPECT_EQ(Problems{}, outcome.problems)
                << "with " << mode.name << ", TMPDIR " << (tmpdir ? tmpdir : "unset");
    }
}

struct Identity {
    dev_t dev;
    ino_t ino;
};

bool sameFile(const std::string& path, const Identity& before) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_dev == before.dev && st.st_ino == before.ino;
}

Identity identityOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
    return {st.st_dev, st.st_ino};
}

std::string workingDirectory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof(cwd)) ? cwd : "";
}

bool isAtOrBelow(const std::string& path, const std::string& dir) {
    return path == dir || (path.starts_with(dir) && path[dir.size()] == '/');
}

// The mount points at or below dir that the fresh root may show: the host's own there, and dir
// itself where it is a top-level directory, which the fresh root binds from the host's. Any other
// covers what the host has there.
class MountsAt {
public:
    explicit MountsAt(const std::string& dir) : dir_(dir) {
        for (const std::string& point : mountPoints()) {
            if (isAtOrBelow(point, dir_)) hosts_.push_back(point);
        }
        if (dir_.find('/', 1) == std::string::npos) hosts_.push_back(dir_);
    }

    // Run inside the fresh root.
    Problems covering() const {
        Problems problems;
        for (const std::string& point : mountPoints()) {
            if (isAtOrBelow(point, dir_) &&
                std::find(hosts_.begin(), hosts_.end(), point) == hosts_.end()) {
                problems.push_back("a mount covers " + point);
            }
        }
        return problems;
    }

private:
    std::string dir_;
    std::vector<std::string> hosts_;
};

// A directory of the test's own in the build tree, holding one file, for TMPDIR to name.
class FreshRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        cwd_ = workingDirectory();
        scratch_ = cwd_ + "/sandbox_test.scratch";
        mkdir(scratch_.c_str(), 0755);
        ASSERT_TRUE(android::base::WriteStringToFile("host", scratch_ + "/marker"));
    }
    void TearDown() override {
        unlink((scratch_ + "/marker").c_str());
        rmdir(scratch_.c_str());
    }

    std::string cwd_;
    std::string scratch_;
};

TEST_F(FreshRootTest, HostDirectoriesAndLinksAreInView) {
    std::vector<std::pair<std::string, std::string>> links;
    std::unique_ptr<DIR, int (*)(DIR*)> root(opendir("/"), closedir);
    ASSERT_TRUE(root);
    while (dirent* entry = readdir(root.get())) {
        std::string target;
        const std::string path = std::string("/") + entry->d_name;
        if (android::base::Readlink(path, &target)) links.emplace_back(path, target);
    }
    const Identity etc = identityOf("/etc");
    auto check = [&] {
        Problems problems;
        for (const char* path : {"/usr/bin", "/dev/null", "/proc/self/mounts"}) {
            if (access(path, F_OK) != 0) problems.push_back(std::string(path) + " is missing");
        }
        if (!sameFile("/etc", etc)) problems.push_back("/etc is not the host's");
        for (const auto& [path, target] : links) {
            std::string inside;
            if (!android::base::Readlink(path, &inside) || inside != target) {
                problems.push_back(path + " does not lead to " + target);
            }
        }
        return problems;
    };
    expectInEachMode(nullptr, check);
}

TEST_F(FreshRootTest, DirectoryBuiltOverIsTheHostsAgainAndTheWorkingDirectoryKept) {
    const Identity scratch = identityOf(scratch_);
    auto checkFrom = [&](const std::string& dir) {
        const Identity cwd = identityOf(dir);
        return [&, dir, cwd, mounts = MountsAt(dir)] {
            Problems problems;
            if (workingDirectory() != dir || !sameFile(".", cwd)) {
                problems.push_back("the working directory is not " + dir);
            }
            if (!sameFile(scratch_, scratch)) problems.push_back(scratch_ + " is not the host's");
            std::string marker;
            if (!android::base::ReadFileToString(scratch_ + "/marker", &marker) ||
                marker != "host") {
                problems.push_back(scratch_ + "/marker is not the host's");
            }
            for (std::string& problem : mounts.covering()) problems.push_back(std::move(problem));
            return problems;
        };
    };
    // A TMPDIR that names no directory is passed over for the working directory.
    const std::string file = scratch_ + "/marker";
    for (const char* tmpdir : {static_cast<const char*>(nullptr), scratch_.c_str(), file.c_str(),
                               "/nonexistent", "", "relative"}) {
        expectInEachMode(tmpdir, checkFrom(cwd_));
    }
    // Run from a top-level directory (/tmp, say), the fresh root is built over what it binds there
    // from the host's. Not /data, which the fresh root holds as its own.
    const std::string top = cwd_.substr(0, cwd_.find('/', 1));
    if (top != "/data") expectInEachMode(nullptr, checkFrom(top), top.c_str());
}

TEST_F(FreshRootTest, FromTheRootItBuildsOverTheProgramsDirectory) {
    std::string program;
    ASSERT_TRUE(android::base::Readlink("/proc/self/exe", &program));
    const std::string dir = android::base::Dirname(program);
    const Identity before = identityOf(dir);
    const MountsAt mounts(dir);
    auto check = [&] {
        Problems problems;
        if (workingDirectory() != "/") problems.push_back("the working directory is not /");
        if (!sameFile(dir, before)) problems.push_back(dir + " is not the host's");
        for (std::string& problem : mounts.covering()) problems.push_back(std::move(problem));
        return problems;
    };
    expectInEachMode(nullptr, check, "/");
}

TEST_F(FreshRootTest, DataIsAnEmptyTmpfsOfItsOwn) {
    auto check = [] {
        Problems problems;
        struct statfs fs;
        if (statfs("/data", &fs) != 0 || fs.f_type != 0x01021994) {  // TMPFS_MAGIC
            problems.push_back("/data is no tmpfs");
        }
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/data"), closedir);
        int entries = 0;
        while (dirent* entry = dir ? readdir(dir.get()) : nullptr)
            entries += entry->d_name[0] != '.';
        if (!dir || entries != 0) problems.push_back("/data is not empty");
        return problems;
    };
    expectInEachMode(nullptr, check);
}

// The empty root holds nothing, not even /proc (but in a sanitizer's build, for its runtime), and
// starts the process at its top, whatever the working directory was; it is a tmpfs of the size and
// inodes asked for, and nothing written inside is seen outside.
TEST_F(FreshRootTest, AnEmptyRootHoldsNothing) {
    const std::vector<std::string> before = mountPoints();
    auto enterEmpty = [](std::string* why) { return enterEmptyRoot("size=1m,nr_inodes=7", why); };
    auto check = [] {
        Problems problems;
        std::unique_ptr<DIR, int (*)(DIR*)> root(opendir("/"), closedir);
        while (dirent* entry = root ? readdir(root.get()) : nullptr) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && (name != "proc" || !kEmptyRootHoldsProc)) {
                problems.push_back("the root holds " + name);
            }
        }
        if (!root) problems.push_back(std::string("opendir /: ") + strerror(errno));
        if (workingDirectory() != "/") problems.push_back("the working directory is not /");
        struct statfs fs;
        if (statfs("/", &fs) != 0 || fs.f_type != 0x01021994 || fs.f_files != 7 ||
            fs.f_blocks * fs.f_bsize != 1 << 20) {  // TMPFS_MAGIC
            problems.push_back("the root is no tmpfs of 1 MiB and 7 inodes");
        }
        if (mkdir("/data", 0755) != 0 || !android::base::WriteStringToFile("inside", "/inside")) {
            problems.push_back("cannot write in the empty root");
        }
        return problems;
    };
    for (const Mode& mode : kModes) {
        for (const char* cwd : {static_cast<const char*>(nullptr), "/"}) {
            Outcome outcome = inFreshRoot(mode, nullptr, cwd, check, {}, enterEmpty);
            if (!outcome.unavailable.empty()) {
                GTEST_SKIP() << "no private mount namespace: " << outcome.unavailable;
            }
            EXPECT_EQ(Problems{}, outcome.problems)
                    << "with " << mode.name << ", from " << (cwd ? cwd : "the build tree");
        }
    }
    EXPECT_EQ(before, mountPoints());
    EXPECT_NE(0, access((cwd_ + "/inside").c_str(), F_OK));
}

// A forced unmount of what lies below /proc would reach past the namespace (a FUSE or network file
// system that a host binds over a file of /proc, as container hosts bind lxcfs's): the fresh root's
// /proc has nothing mounted below it. The child binds /dev/null over /proc/meminfo in a private
// namespace of its own first.
TEST_F(FreshRootTest, ProcHasNothingMountedBelowIt) {
    if (geteuid() != 0) GTEST_SKIP() << "binding over a file of /proc needs root";
    auto bindOverProc = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("/dev/null", "/proc/meminfo", nullptr, MS_BIND, nullptr) != 0) {
            return std::string("a bind over /proc/meminfo: ") + strerror(errno);
        }
        return "";
    };
    auto check = [] {
        Problems problems;
        for (const std::string& point : mountPoints()) {
            if (point.starts_with("/proc/")) problems.push_back("a mount below /proc: " + point);
        }
        return problems;
    };
    for (const Mode& mode : kModes) {
        Outcome outcome = inFreshRoot(mode, nullptr, nullptr, check, bindOverProc);
        if (!outcome.unavailable.empty()) {
            GTEST_SKIP() << "no private mount namespace: " << outcome.unavailable;
        }
        EXPECT_EQ(Problems{}, outcome.problems) << "with " << mode.name;
    }
}

// In a chroot the root is no mount point, and cannot be made private: the fresh root goes over
// a mount point in view, the directory asked for or /tmp, /dev or /run, or nowhere. The child
// makes the chroot in a private namespace of its own (so nothing it mounts reaches the host): a
// directory of the build tree holding scratch/ (TMPDIR), tmp/ and proc/, with /proc or a tmpfs
// on /tmp mounted as the case says.
TEST_F(FreshRootTest, InAChrootItBuildsOverAMountPointInViewOrRefuses) {
    if (geteuid() != 0) GTEST_SKIP() << "a chroot needs root";
    const std::string chroot = cwd_ + "/sandbox_test.chroot";
    const char* const kDirs[] = {"scratch", "tmp", "proc"};
    mkdir(chroot.c_str(), 0755);
    for (const char* dir : kDirs) mkdir((chroot + "/" + dir).c_str(), 0755);
    struct Case {
        bool proc;
        bool tmp;
        std::string refusal;  // "" where it enters
    };
    const std::string kNowhere =
            "a chroot where neither /scratch nor /tmp, /dev or /run is on a mount point to build a "
            "fresh root over";
    for (const Case& c :
         {Case{false, false, kNowhere}, Case{true, false, kNowhere}, Case{true, true, ""}}) {
        auto intoChroot = [&]() -> std::string {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                (c.proc && mount("proc", (chroot + "/proc").c_str(), "proc", 0, nullptr) != 0) ||
                (c.tmp && mount("tmpfs", (chroot + "/tmp").c_str(), "tmpfs", 0, nullptr) != 0) ||
                ::chroot(chroot.c_str()) != 0 || chdir("/") != 0) {
                return std::string("the chroot: ") + strerror(errno);
            }
            return "";
        };
        auto check = [] {
            Problems problems;
            struct statfs fs;
            if (statfs("/data", &fs) != 0 || fs.f_type != 0x01021994) {  // TMPFS_MAGIC
                problems.push_back("/data is no tmpfs");
            }
            if (access("/scratch", F_OK) != 0) problems.push_back("/scratch is missing");
            return problems;
        };
        for (const Mode& mode : kModes) {
            const Outcome outcome = inFreshRoot(mode, "/scratch", nullptr, check, intoChroot);
            const std::string what = std::string("with ") + mode.name + (c.proc ? ", /proc" : "") +
                                     (c.tmp ? ", /tmp" : "");
            EXPECT_EQ(c.refusal, outcome.unavailable) << what;
            EXPECT_EQ(Problems{}, outcome.problems) << what;
        }
    }
    for (const char* dir : kDirs) rmdir((chroot + "/" + dir).c_str());
    EXPECT_EQ(0, rmdir(chroot.c_str())) << "the chroot is not left as it was made";
}

// An unprivileged process maps itself to root through the files of /proc/self: where they cannot
// be opened (a /proc covered), the reason given is the open's. The child covers /proc in a private
// namespace of its own, then becomes nobody.
TEST_F(FreshRootTest, AMappingThatCannotBeOpenedGivesTheOpensReason) {
    if (geteuid() != 0) GTEST_SKIP() << "covering /proc and becoming nobody needs root";
    constexpr uid_t kNobody = 65534;
    auto asNobodyWithoutProc = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0 || setgroups(0, nullptr) != 0 ||
            setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            return std::string("nobody without /proc: ") + strerror(errno);
        }
        return "";
    };
    for (const Mode& mode : kModes) {
        const Outcome outcome = inFreshRoot(
                mode, nullptr, nullptr, [] { return Problems{}; }, asNobodyWithoutProc);
        EXPECT_EQ(Problems{}, outcome.problems) << "with " << mode.name;
        if (outcome.unavailable.starts_with("unshare(")) {
            GTEST_SKIP() << "no user namespace for nobody: " << outcome.unavailable;
        }
        EXPECT_EQ("setgroups: No such file or directory", outcome.unavailable)
                << "with " << mode.name;
    }
}

TEST_F(FreshRootTest, MountsMadeInsideStayInside) {
    const std::vector<std::string> before = mountPoints();
    auto check = [&] {
        Problems problems;
        std::string why;
        if (!mountTmpfs(scratch_, &why)) problems.push_back(why);
        if (!android::base::WriteStringToFile("inside", scratch_ + "/inside")) {
            problems.push_back("cannot write in the tmpfs over " + scratch_);
        }
        return problems;
    };
    expectInEachMode(scratch_.c_str(), check);
    const std::vector<std::string> after = mountPoints();
    EXPECT_EQ(before, after);
    if (std::find(after.begin(), after.end(), scratch_) != after.end()) {
        umount2(scratch_.c_str(), MNT_DETACH);
    }
    EXPECT_NE(0, access((scratch_ + "/inside").c_str(), F_OK));
}

}  // namespace
}  // namespace vestro::sandbox
