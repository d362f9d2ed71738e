// SPDX-License-Identifier: Apache-2.0
// A read error in the mount table, wherever it falls: a line that the error cuts gives no mount
// point, in both readings, whether the block had handed out some of it or none. This suite stands
// in for read() itself, and fails the reads of one chosen file from a chosen offset on.

// The fortified read() is an inline wrapper, which this file's own definition would collide with.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <android-base/file.h>
#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "fixture.h"
#include "sandbox.h"

namespace {

// Reads of the file with this device and inode fail with EIO from gFailAt on; a read that would
// cross that offset ends at it, so that the error cuts the text exactly there.
std::atomic<bool> gArmed{false};
dev_t gDevice;
ino_t gInode;
off_t gFailAt;
std::atomic<int> gFailures{0};

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    struct stat st;
    if (gArmed.load() && fstat(fd, &st) == 0 && st.st_dev == gDevice && st.st_ino == gInode) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= gFailAt) {
            ++gFailures;
            errno = EIO;
            return -1;
        }
        count = std::min(count, static_cast<size_t>(gFailAt - at));
    }
    return realRead(fd, buffer, count);
}

namespace vestro::testing {
namespace {

using Points = std::vector<std::string>;

class MountReadErrorTest : public TableFixtureTest {
protected:
    void TearDown() override {
        gArmed = false;
        TableFixtureTest::TearDown();
    }

    // Lays out the table, whose reads fail from failAt on (none where it is npos).
    void writeTable(const std::string& table, size_t failAt) {
        gArmed = false;
        TableFixtureTest::writeTable(table);
        if (HasFatalFailure()) return;
        struct stat st;
        ASSERT_EQ(0, stat("/proc/mounts", &st));
        gDevice = st.st_dev;
        gInode = st.st_ino;
        gFailAt = static_cast<off_t>(failAt);
        gFailures = 0;
        gArmed = failAt != std::string::npos;
    }
};

// The mount points that umount_sub_dirs recorded, in table order, as its info lines show them.
Points recorded(const std::vector<fakes::LogLine>& log) {
    Points points;
    const std::string before = "umount_sub_dirs: unmounting [";
    for (const fakes::LogLine& line : log) {
        if (line.priority != fakes::kInfo || line.text.rfind(before, 0) != 0) continue;
        points.insert(points.begin(),
                      line.text.substr(before.size(), line.text.size() - before.size() - 2));
    }
    return points;
}

TEST_F(MountReadErrorTest, LineCutByTheErrorGivesNoMountPoint) {
    const std::string first = "tmpfs /m/a tmpfs rw 0 0\n";
    const std::string shortLine = "tmpfs /m/cut tmpfs rw 0 0\n";
    // Longer than a block: the reading has handed out its first pieces before the error.
    const std::string longLine = "tmpfs /m/cut tmpfs " + std::string(6000, 'o') + " 0 0\n";
    const size_t npos = std::string::npos;
    struct Case {
        const char* what;
        std::string table;
        size_t failAt;
        Points unmounted;
        int mounted;  // isMountedPath("/m/cut")
    };
    const Case cases[] = {
            {"no error", first + shortLine, npos, {"/m/a", "/m/cut"}, 1},
            {"error after the line",
             first + shortLine,
             first.size() + shortLine.size(),
             {"/m/a", "/m/cut"},
             1},
            {"short line cut after its mount point",
             first + shortLine,
             first.size() + 16,
             {"/m/a"},
             0},
            {"short line cut in its first item", first + shortLine, first.size() + 3, {"/m/a"}, 0},
            // isMountedPath reads a line in pieces of 1023 bytes, each a line of its own: the
            // first was whole before the error came.
            {"long line cut after its first block",
             first + longLine,
             first.size() + 5000,
             {"/m/a"},
             1},
            {"long line cut in its first piece", first + longLine, first.size() + 500, {"/m/a"}, 0},
            {"last line without its newline, then the error",
             first + shortLine.substr(0, shortLine.size() - 1),
             first.size() + shortLine.size() - 1,
             {"/m/a"},
             0},
            {"last line without its newline, at the end",
             first + shortLine.substr(0, shortLine.size() - 1),
             npos,
             {"/m/a", "/m/cut"},
             1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeTable(c.table, c.failAt);
        fakes::takeLog();
        umount_sub_dirs("/m/");
        EXPECT_EQ(c.unmounted, recorded(fakes::takeLog()));
        EXPECT_EQ(c.mounted, isMountedPath("/m/cut"));
        // The error really came where it was planted.
        EXPECT_EQ(c.failAt != npos, gFailures.load() > 0);
    }
}

}  // namespace
}  // namespace vestro::testing
