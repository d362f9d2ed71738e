#include "fixture.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <android-base/file.h>
#include <android-base/stringprintf.h>

#include "sandbox.h"

namespace vestro::testing {
namespace {

// Why this process is not in its fresh root; empty once it is.
std::string gUnavailable = "the sandbox was not entered";

void makeDirs(const std::string& dir) {
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        mkdir(dir.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos) break;
    }
}

}  // namespace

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
    if (gUnavailable.empty()) umount2("/data", MNT_DETACH);
    fakes::resetAll();
}

void writeFile(const std::string& path, std::string_view content) {
    makeDirs(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(android::base::WriteStringToFile(std::string(content), path)) << path;
}

std::string recordFilePath(int userId) {
    return android::base::StringPrintf("/data/system/users/%d.xml", userId);
}

std::string personaRecordFilePath(int userId) {
    return android::base::StringPrintf("/data/system/users/%d/%d.xml", userId, userId);
}

int openDescriptorCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

}  // namespace vestro::testing
