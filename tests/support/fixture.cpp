#include "fixture.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <android-base/file.h>
#include <android-base/stringprintf.h>

#include "sandbox.h"

namespace vestro::testing {
namespace {

bool gInSandbox = false;
std::string gReason;
struct stat gHostTmp;

void makeDirs(const std::string& dir) {
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        mkdir(dir.substr(0, slash).c_str(), 0755);
        if (slash == std::string::npos) break;
    }
}

}  // namespace

bool inSandbox() {
    return gInSandbox;
}

const struct stat& hostTmpBeforeSandbox() {
    return gHostTmp;
}

const std::string& sandboxUnavailableReason() {
    return gReason;
}

void SandboxTest::SetUp() {
    if (!gInSandbox) GTEST_SKIP() << "no private mount namespace: " << gReason;
    fakes::resetAll();
    std::string why;
    ASSERT_TRUE(sandbox::mountTmpfs("/data", &why)) << why;
}

void SandboxTest::TearDown() {
    if (gInSandbox) umount2("/data", MNT_DETACH);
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

// Enters the sandbox while the process is still single-threaded, then runs the tests.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    stat("/tmp", &vestro::testing::gHostTmp);
    vestro::testing::gInSandbox = vestro::sandbox::enterFreshRoot(&vestro::testing::gReason);
    if (!vestro::testing::gInSandbox) {
        printf("Skipping the tests at the library's real paths: no private mount namespace (%s)\n",
               vestro::testing::gReason.c_str());
    }
    return RUN_ALL_TESTS();
}
