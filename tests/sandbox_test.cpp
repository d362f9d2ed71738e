// The fresh root the tests run in: the host's directories in view, the one the root was built over
// included, and a /data of the test's own.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <gtest/gtest.h>

#include "fixture.h"

namespace vestro::testing {
namespace {

class SandboxRootTest : public SandboxTest {};

TEST_F(SandboxRootTest, HostDirectoriesAreInView) {
    for (const char* path : {"/usr/bin", "/tmp", "/dev/null", "/proc/self/mounts", "/etc"}) {
        struct stat st;
        EXPECT_EQ(0, stat(path, &st)) << path;
    }
    // A directory the fresh root may have been built over is the host's again.
    struct stat tmp;
    ASSERT_EQ(0, lstat("/tmp", &tmp));
    EXPECT_EQ(hostTmpBeforeSandbox().st_dev, tmp.st_dev);
    EXPECT_EQ(hostTmpBeforeSandbox().st_ino, tmp.st_ino);
}

TEST_F(SandboxRootTest, DataIsAnEmptyTmpfsOfItsOwn) {
    struct statfs fs;
    ASSERT_EQ(0, statfs("/data", &fs));
    EXPECT_EQ(0x01021994, static_cast<long>(fs.f_type));  // TMPFS_MAGIC
    DIR* dir = opendir("/data");
    ASSERT_NE(nullptr, dir);
    int entries = 0;
    while (dirent* entry = readdir(dir)) entries += entry->d_name[0] != '.';
    closedir(dir);
    EXPECT_EQ(0, entries);
}

}  // namespace
}  // namespace vestro::testing
