// SPDX-License-Identifier: Apache-2.0
#include "fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <android-base/file.h>
#include <android-base/stringprintf.h>

#include "sandbox.h"

namespace vestro::testing {
namespace {

// Why this process is not in its fresh root; empty once it is.
std::string gUnavailable = "the sandbox was not entered";

}  // namespace

// Keeps the reason as well as returning it: SetUp() and TearDown() mount and unmount only while
// gUnavailable is empty.
std::string enterSandbox() {
    std::string why;
    gUnavailable = sandbox::enterFreshRoot(&why) ? "" : "no private mount namespace (" + why + ")";
    return gUnavailable;
}

void SandboxTest::SetUp() {
    if (!gUnavailable.empty()) GTEST_SKIP() << gUnavailable;
    fakes::resetAll();
    std::string why;
    ASSERT_TRUE(sandbox::mountTmpfs("/data", &why)) << why;
}

void SandboxTest::TearDown() {
    // GoogleTest runs TearDown() even after SetUp() skipped, so without this check the host's own
    // /data could be unmounted. MNT_DETACH lets go of the mount even while files on it are open.
    if (gUnavailable.empty()) umount2("/data", MNT_DETACH);
    fakes::resetAll();
}

void TableFixtureTest::SetUp() {
    SandboxTest::SetUp();
    // A skip or a failed ASSERT returns only from the base SetUp(), so it must be checked here
    // before anything covers /proc.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string why;
    ASSERT_TRUE(sandbox::mountTmpfs("/proc", &why)) << why;
    // Set only once the mount succeeded, so TearDown() never unmounts a /proc that this test did
    // not cover.
    overProc_ = true;
}

void TableFixtureTest::TearDown() {
    if (overProc_) {
        // Without MNT_DETACH this fails with EBUSY while a file on the tmpfs is still open, so a
        // table left open fails the test.
        EXPECT_EQ(0, umount2("/proc", 0)) << strerror(errno);
    }
    SandboxTest::TearDown();
}

void TableFixtureTest::writeTable(const std::string& content) {
    ASSERT_TRUE(android::base::WriteStringToFile(content, "/proc/mounts"));
}

void makeDirs(const std::string& path) {
    // The search starts at 1 to pass over the leading slash: "/data/system" makes "/data", then,
    // with slash at npos, the whole path. Results are ignored because existing directories make
    // mkdir() fail.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos) break;
    }
}

void writeFile(const std::string& path, std::string_view content) {
    // The path must contain a slash; otherwise rfind() gives npos and a directory takes the file's
    // own name.
    makeDirs(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(android::base::WriteStringToFile(std::string(content), path)) << path;
}

std::string lineOf(std::string_view start, size_t length) {
    // The 1 taken off is the newline: lineOf("ab", 5) gives "abxx\n". The length must be at least
    // start.size() + 1, or the unsigned subtraction wraps.
    return std::string(start) + std::string(length - start.size() - 1, 'x') + "\n";
}

std::string recordFilePath(int userId) {
    return android::base::StringPrintf("/data/system/users/%d.xml", userId);
}

std::string personaRecordFilePath(int userId) {
    return android::base::StringPrintf("/data/system/users/%d/%d.xml", userId, userId);
}

fakes::LogLine cannotOpen(const std::string& path, std::string_view prefix) {
    return fakes::systemError(std::string(prefix) + "Couldn't open the File - " + path +
                              " - No such file or directory");
}

int openDescriptorCount() {
    int count = 0;
    // F_GETFD fails on a closed descriptor and changes nothing on an open one. Descriptors from
    // 4096 up are not counted.
    for (int fd = 0; fd < 4096; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) ++count;
    }
    return count;
}

}  // namespace vestro::testing
