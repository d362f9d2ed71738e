// SPDX-License-Identifier: Apache-2.0
// The mount table and forced unmounting, against the kernel's own table and real tmpfs mounts in
// the sandbox's mount namespace, and against tables of the test's own making; and the existence of
// paths.

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <android-base/file.h>
#include <android-base/stringprintf.h>
#include <gtest/gtest.h>
#include <vestro/vestro.h>

#include "fixture.h"
#include "sandbox.h"

namespace vestro::testing {
namespace {

using namespace std::string_literals;
using android::base::StringPrintf;
using fakes::systemError;
using fakes::systemInfo;
using fakes::takeLog;
using Log = std::vector<fakes::LogLine>;
using Points = std::vector<std::string>;

using sandbox::mountPoints;

fakes::LogLine unmounting(const std::string& point) {
    return systemInfo("umount_sub_dirs: unmounting [" + point + "]\n");
}

fakes::LogLine unmountError(const std::string& point, const std::string& error) {
    return systemError("umount_sub_dirs:  Error unmounting " + point + " : " + error + "\n");
}

// The place of a mount point among those below prefix, in table order, whose copy failed.
fakes::LogLine noCopyError(int place, const std::string& prefix) {
    return systemError("umount_sub_dirs:  Error recording mount point " + std::to_string(place) +
                       " below " + prefix + " : Cannot allocate memory\n");
}

// The info lines of a walk over points, which goes from the last to the first.
Log unmountingLines(Points points) {
    Log lines;
    for (auto it = points.rbegin(); it != points.rend(); ++it) lines.push_back(unmounting(*it));
    return lines;
}

// A tmpfs over the sandbox's /data, where nothing of the host's is bound, that holds one test's own
// mounts and takes them all with it when it goes. The kernel lists mounts in the order they were
// made, so whatever the table lists after this tmpfs is the test's.
class OwnMounts {
public:
    OwnMounts() {
        std::string why;
        ok_ = sandbox::mountTmpfs("/data", &why);
        EXPECT_TRUE(ok_) << why;
        base_ = mountPoints().size();
    }
    OwnMounts(const OwnMounts&) = delete;
    OwnMounts& operator=(const OwnMounts&) = delete;
    ~OwnMounts() {
        if (ok_) umount2("/data", MNT_DETACH);
    }

    bool ok() const { return ok_; }

    // Mounts a tmpfs at each path in turn, making its directories first.
    bool mount(const Points& paths) {
        for (const std::string& path : paths) {
            makeDirs(path);
            std::string why;
            if (!sandbox::mountTmpfs(path, &why)) {
                ADD_FAILURE() << why;
                return false;
            }
        }
        return true;
    }

    // The test's mount points that the table still lists, in its order.
    Points listed() const {
        Points points = mountPoints();
        if (points.size() < base_) return {"(the tmpfs over /data is gone)"};
        return Points(points.begin() + base_, points.end());
    }

    // Whether the prefix reaches none of the mount points that the table lists before this tmpfs
    // (the sandbox's and the host's): a forced unmount reaches the file system itself.
    bool reachesOnlyOwn(const std::string& prefix) const {
        const Points points = mountPoints();
        for (size_t i = 0; i < base_ && i < points.size(); ++i) {
            if (points[i].compare(0, prefix.size(), prefix) == 0) {
                ADD_FAILURE() << "the prefix \"" << prefix << "\" would reach " << points[i]
                              << ", which is not this test's";
                return false;
            }
        }
        return true;
    }

    // umount_sub_dirs(prefix), where the prefix reaches only this test's mounts; the next
    // failedCopies copies of mount points fail.
    int unmountSubDirs(const std::string& prefix, int failedCopies = 0) const {
        if (!reachesOnlyOwn(prefix)) return -99;
        fakes::failStrdup(failedCopies);
        return umount_sub_dirs(prefix.c_str());
    }

private:
    bool ok_ = false;
    size_t base_ = 0;
};

class UnmountTest : public SandboxTest {};

TEST_F(UnmountTest, UnmountsTheLastListedFirstAndLeavesTheRest) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    ASSERT_TRUE(mounts.mount({"/data/a", "/data/a/b", "/data/ab", "/data/b"}));
    EXPECT_EQ(0, mounts.unmountSubDirs("/data/a"));
    EXPECT_EQ((Log{unmounting("/data/ab"), unmounting("/data/a/b"), unmounting("/data/a")}),
              takeLog());
    EXPECT_EQ(Points{"/data/b"}, mounts.listed());
}

TEST_F(UnmountTest, MatchesThePrefixAsBytes) {
    struct Case {
        const char* prefix;
        Points mounted;
        Points matching;
    };
    const Case cases[] = {
            {"/data/a", {"/data/abc", "/data/b"}, {"/data/abc"}},
            {"/data/a", {"/data/a"}, {"/data/a"}},
            {"/data/a/", {"/data/a", "/data/a/b", "/data/ab"}, {"/data/a/b"}},
            {"/data/ab", {"/data/a", "/data/b"}, {}},
            {"/data/A", {"/data/a"}, {}},
            {"/data/a/b/c", {"/data/a", "/data/a/b"}, {}},
    };
    for (const Case& c : cases) {
        OwnMounts mounts;
        ASSERT_TRUE(mounts.ok());
        ASSERT_TRUE(mounts.mount(c.mounted));
        EXPECT_EQ(0, mounts.unmountSubDirs(c.prefix)) << c.prefix;
        // No match: no line at all.
        EXPECT_EQ(unmountingLines(c.matching), takeLog()) << c.prefix;
        Points left;
        for (const std::string& point : c.mounted) {
            if (std::find(c.matching.begin(), c.matching.end(), point) == c.matching.end()) {
                left.push_back(point);
            }
        }
        EXPECT_EQ(left, mounts.listed()) << c.prefix;
    }
}

TEST_F(UnmountTest, MountPointListedTwiceIsUnmountedTwice) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    ASSERT_TRUE(mounts.mount({"/data/k", "/data/k", "/data/l"}));
    ASSERT_EQ((Points{"/data/k", "/data/k", "/data/l"}), mounts.listed());
    EXPECT_EQ(0, mounts.unmountSubDirs("/data/k"));
    EXPECT_EQ((Log{unmounting("/data/k"), unmounting("/data/k")}), takeLog());
    EXPECT_EQ(Points{"/data/l"}, mounts.listed());
}

TEST_F(UnmountTest, UnmountsOnlyTheFirst64Matches) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    Points all;
    for (int i = 0; i < 70; ++i) all.push_back(StringPrintf("/data/m%02d", i));
    ASSERT_TRUE(mounts.mount(all));
    EXPECT_EQ(0, mounts.unmountSubDirs("/data/m"));
    EXPECT_EQ(unmountingLines(Points(all.begin(), all.begin() + 64)), takeLog());
    EXPECT_EQ(Points(all.begin() + 64, all.end()), mounts.listed());
}

TEST_F(UnmountTest, FailedUnmountIsLoggedAndTheWalkGoesOn) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    ASSERT_TRUE(mounts.mount({"/data/x1", "/data/x2", "/data/x3"}));
    // An open file keeps a tmpfs busy, forced or not.
    const int held = open("/data/x2/held", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/x"));
    EXPECT_EQ((Log{unmounting("/data/x3"), unmounting("/data/x2"),
                   unmountError("/data/x2", "Device or resource busy"), unmounting("/data/x1")}),
              takeLog());
    EXPECT_EQ(Points{"/data/x2"}, mounts.listed());
    close(held);
}

TEST_F(UnmountTest, MountPointLongerThan255BytesIsCutAndFailsSilently) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    // Cut after its 255th byte, the long mount point names a directory that is no mount point:
    // umount2() answers EINVAL, which fails the call without a line.
    const std::string dir = "/data/e2/";
    const std::string cut = dir + std::string(255 - dir.size(), 'd');
    const std::string longPoint = cut + "/sub";
    ASSERT_TRUE(mounts.mount({"/data/e1", longPoint, "/data/e3", "/data/e4"}));
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/e"));
    // The rest of the long item is dropped with the rest of its line: the lines after it read as
    // they stand.
    EXPECT_EQ((Log{unmounting("/data/e4"), unmounting("/data/e3"), unmounting(cut),
                   unmounting("/data/e1")}),
              takeLog());
    EXPECT_EQ(Points{longPoint}, mounts.listed());
}

TEST_F(UnmountTest, EscapedMountPointIsUsedAsTheKernelWritesIt) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    ASSERT_TRUE(mounts.mount({"/data/q y"}));
    ASSERT_EQ(Points{"/data/q\\040y"}, mounts.listed());
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/q"));
    EXPECT_EQ((Log{unmounting("/data/q\\040y"),
                   unmountError("/data/q\\040y", "No such file or directory")}),
              takeLog());
    EXPECT_EQ(Points{"/data/q\\040y"}, mounts.listed());
}

TEST_F(UnmountTest, CopyThatCannotBeMadeIsLoggedAndNotUnmounted) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    ASSERT_TRUE(mounts.mount({"/data/f1", "/data/f2", "/data/f3"}));
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/f", 1));
    EXPECT_EQ((Log{noCopyError(1, "/data/f"), unmounting("/data/f3"), unmounting("/data/f2")}),
              takeLog());
    EXPECT_EQ(Points{"/data/f1"}, mounts.listed());

    // Not one copy: nothing is unmounted, and that is no success either.
    ASSERT_TRUE(mounts.mount({"/data/f2"}));
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/f", 2));
    EXPECT_EQ((Log{noCopyError(1, "/data/f"), noCopyError(2, "/data/f")}), takeLog());
    EXPECT_EQ((Points{"/data/f1", "/data/f2"}), mounts.listed());
}

TEST_F(UnmountTest, EntryWithoutItsCopyStillTakesOneOfThe64Places) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    Points all;
    for (int i = 0; i < 65; ++i) all.push_back(StringPrintf("/data/m%02d", i));
    ASSERT_TRUE(mounts.mount(all));
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/m", 1));
    Log expected{noCopyError(1, "/data/m")};
    for (const fakes::LogLine& line : unmountingLines(Points(all.begin() + 1, all.begin() + 64))) {
        expected.push_back(line);
    }
    EXPECT_EQ(expected, takeLog());
    EXPECT_EQ((Points{"/data/m00", "/data/m64"}), mounts.listed());
}

TEST_F(UnmountTest, ConcurrentCallsKeepToTheirOwnPrefixes) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    constexpr int kThreads = 6;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(mounts.mount({StringPrintf("/data/c%d/%d", t, i)}));
    }
    ASSERT_TRUE(mounts.reachesOnlyOwn("/data/c"));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            if (umount_sub_dirs(StringPrintf("/data/c%d/", t).c_str()) != 0) ++failures;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(static_cast<size_t>(kThreads * 8), takeLog().size());
    EXPECT_EQ(Points{}, mounts.listed());
}

TEST_F(UnmountTest, LeavesNoDescriptorBehind) {
    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    ASSERT_TRUE(mounts.mount({"/data/d1", "/data/d2", "/data/d3"}));
    const int held = open("/data/d2/held", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    const int before = openDescriptorCount();
    EXPECT_EQ(0, mounts.unmountSubDirs("/data/none"));
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/d", 1));
    EXPECT_EQ(-1, mounts.unmountSubDirs("/data/d"));
    EXPECT_EQ(before, openDescriptorCount());
    close(held);
}

TEST_F(TableFixtureTest, MountPointMatchesWhole) {
    struct Case {
        std::string table;
        std::string path;
        int expected;
    };
    const std::string table = "/dev/root /data ext4 rw,seclabel 0 0\ntmpfs /mnt tmpfs rw 0 0\n";
    const Case cases[] = {
            {table, "/data", 1},
            {table, "/mnt", 1},
            {table, "/data/", 0},
            {table, "/dat", 0},
            {table, "/DATA", 0},
            {table, "data", 0},
            {table, "/dev/root", 0},  // a device
            {table, "ext4", 0},       // a file-system type
            {table, "tmpfs", 0},
            {table, "rw,seclabel", 0},
            {table, "/data ext4", 0},
            {table, "", 0},
            {"", "", 0},
            {"", "/", 0},
            // Escapes stay as the kernel writes them.
            {"tmpfs /mnt/x\\040y tmpfs rw 0 0\n", "/mnt/x y", 0},
            {"tmpfs /mnt/x\\040y tmpfs rw 0 0\n", "/mnt/x\\040y", 1},
            // Items are separated by any blanks.
            {"tmpfs\t/tabbed\ttmpfs rw 0 0\n", "/tabbed", 1},
    };
    for (const Case& c : cases) {
        writeTable(c.table);
        EXPECT_EQ(c.expected, isMountedPath(c.path.c_str())) << '"' << c.path << "\" in\n"
                                                             << c.table;
    }
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(TableFixtureTest, EachReadLosesItsLastByte) {
    struct Case {
        std::string table;
        std::string path;
        int expected;
    };
    // A line of exactly 1023 bytes, newline included, is read whole: nothing past its third item
    // is looked at.
    const std::string tail = " x /cont y\n";
    const std::string whole = "d /a t " + std::string(1023 - 7 - tail.size(), 'o') + tail;
    // One of 1033 bytes is read in two pieces: the first loses its last byte (a blank here), the
    // second, "x /cont y\n", is scanned like a line of its own.
    const std::string twoPieces = "d /a t " + std::string(1023 - 8, 'o') + tail;
    // Here the first piece ends with the mount point, which loses its last byte.
    const std::string edge = "d" + std::string(1023 - 1 - 5, ' ') + "/edge\n";
    // A line of 1023 bytes whose mount point ends it is read whole, and keeps that mount point.
    const std::string edgeWhole = "A" + std::string(1023 - 3, ' ') + "B\n";
    const Case cases[] = {
            {whole + "d /next t 0 0\n", "/a", 1},
            {whole + "d /next t 0 0\n", "/cont", 0},
            {whole + "d /next t 0 0\n", "/next", 1},
            {twoPieces, "/a", 1},
            {twoPieces, "/cont", 1},
            {edge, "/edge", 0},
            {edge, "/edg", 1},
            {edgeWhole, "B", 1},
            {edgeWhole, "", 0},
            // A last line without its newline loses an ordinary byte.
            {"d /first t 0 0\nd /last", "/last", 0},
            {"d /first t 0 0\nd /last", "/las", 1},
            {"d /first t 0 0\nd /last", "/first", 1},
            {"d /last t", "/last", 1},
            // The byte before a NUL goes; a text that begins with one loses nothing and gives no
            // item.
            {"d /ab\0c t 0 0\n"s, "/a", 1},
            {"d /ab\0c t 0 0\n"s, "/ab", 0},
            {"\0d /x t 0 0\n"s, "/x", 0},
    };
    for (const Case& c : cases) {
        writeTable(c.table);
        EXPECT_EQ(c.expected, isMountedPath(c.path.c_str()))
                << '"' << c.path << "\" in a table of " << c.table.size() << " bytes";
    }
}

// What a snapshot's table can hold: a piece is read up to its first NUL, wherever that stands (and
// loses the byte before it), and a last line without its newline still loses its last byte.
TEST_F(TableFixtureTest, PieceIsReadUpToItsFirstNul) {
    struct Case {
        std::string table;
        std::string path;
        int expected;
    };
    const std::string nulInDevice = "d\0x /data t 0 0\n"s;
    const Case cases[] = {
            // Nothing is left of the line: no mount point, so the empty text before any compares.
            {nulInDevice, "/data", 0},
            {nulInDevice, "x", 0},
            {nulInDevice, "", 1},
            {nulInDevice + "d /next t 0 0\n", "/next", 1},
            {"d /mnt\0/data t 0 0\n"s, "/mn", 1},
            {"d /mnt\0/data t 0 0\n"s, "/mnt/data", 0},
            // After a byte below the blank that ends nothing, as after any other.
            {"d\x01\0x /data t 0 0\n"s, "/data", 0},
            {"d\x01\0x /data t 0 0\n"s, "", 1},
            {"d /mnt\x01\0/data t 0 0\n"s, "/mnt", 1},
            {"d /mnt\x01" + std::string(20, '\x02') + "\0/data t 0 0\n"s,
             "/mnt\x01" + std::string(19, '\x02'), 1},
            // "d x" loses its "x": one item, and the mount point is still the empty text.
            {"d x", "", 1},
            {"d x", "x", 0},
            {"d x\n", "x", 1},
            {"d x\n", "", 0},
            {"d /data t 0 0\nd x", "", 0},
            {"d /data t 0 0\nd x", "/data", 1},
    };
    for (const Case& c : cases) {
        writeTable(c.table);
        EXPECT_EQ(c.expected, isMountedPath(c.path.c_str()))
                << '"' << c.path << "\" in a table of " << c.table.size() << " bytes";
    }
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(TableFixtureTest, ItemsLongerThan255BytesGoOnAsTheNextItem) {
    const std::string longDevice = std::string(255, 'D') + "/tail";
    writeTable(longDevice + " /data t 0 0\n");
    EXPECT_EQ(1, isMountedPath("/tail"));
    EXPECT_EQ(0, isMountedPath("/data"));

    const std::string longPoint = "/" + std::string(299, 'm');
    writeTable("d " + longPoint + " t 0 0\n");
    EXPECT_EQ(0, isMountedPath(longPoint.c_str()));
    EXPECT_EQ(1, isMountedPath(longPoint.substr(0, 255).c_str()));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(TableFixtureTest, LineWithFewerThanTwoItemsKeepsTheLastMountPoint) {
    struct Case {
        std::string table;
        std::string path;
        int expected;
    };
    const Case cases[] = {
            // Before any line has given a mount point, the field holds the empty text.
            {"\nd /data t 0 0\n", "", 1},
            {"solo\nd /data t 0 0\n", "", 1},
            {"\0d /x t 0 0\n"s, "", 1},
            // After one has, it holds that mount point, which did not match.
            {"d /data t 0 0\nsolo\n", "", 0},
            {"d /data t 0 0\n\n", "", 0},
            {"d /data t 0 0\nsolo\n", "solo", 0},
            {"d /data t 0 0\nsolo\n", "/data", 1},
            {"solo\n", "solo", 0},
            // A table of one short item, with its newline or without.
            {"x", "", 1},
            {"x\n", "", 1},
    };
    for (const Case& c : cases) {
        writeTable(c.table);
        EXPECT_EQ(c.expected, isMountedPath(c.path.c_str())) << '"' << c.path << "\" in\n"
                                                             << c.table;
    }
}

TEST_F(TableFixtureTest, UnmountReadsTheTableLineByLine) {
    struct Case {
        const char* what;
        std::string table;
        Points recorded;
    };
    // A data partition's options, longer than an item may be.
    const std::string options = "rw,lazytime,seclabel" + std::string(280, 'o');
    const std::string longPoint = "/data/none/" + std::string(289, 'p');
    const Case cases[] = {
            {"short lines",
             "d /data/none/1 t o 0 0\n"
             "d /data/none/2 t o\n"
             "d /data/none/3 t\n"
             "solo\n"  // no mount point, and nothing taken from the next line
             "\n"
             "d /data/none/4 t o 0 0\n"
             "d /data/none/5\n"
             "d /data/none/6",  // cut short by the end of the table
             {"/data/none/1", "/data/none/2", "/data/none/3", "/data/none/4", "/data/none/5",
              "/data/none/6"}},
            {"a 300-byte options line before the mounts under the prefix",
             "/dev/block/dm-8 /data f2fs " + options +
                     " 0 0\n"
                     "tmpfs /data/none tmpfs rw 0 0\n"
                     "d /data/none/0 t o 0 0\n",
             {"/data/none", "/data/none/0"}},
            {"a device longer than an item",
             std::string(300, 'D') + " /data/none/d t o 0 0\nd /data/none/e t o 0 0\n",
             {"/data/none/d", "/data/none/e"}},
            {"a mount point longer than an item is cut, and its rest dropped",
             "d " + longPoint + " t o 0 0\nd /data/none/f t o 0 0\n",
             {longPoint.substr(0, 255), "/data/none/f"}},
            {"a line longer than any block",
             "d /data/none/g t " + std::string(40000, 'o') + " 0 0\nd /data/none/h t o 0 0\n",
             {"/data/none/g", "/data/none/h"}},
            {"items separated by any blanks",
             "d\t/data/none/i\vt o\r\n\t d  /data/none/j\n",
             {"/data/none/i", "/data/none/j"}},
            // Lines that end where a block of the table's reading does, or a byte to either side.
            {"one unterminated line of a block",
             lineOf("d /data/none/n t ", 4097).substr(0, 4096),
             {"/data/none/n"}},
            {"one unterminated line a byte shorter",
             lineOf("d /data/none/n t ", 4096).substr(0, 4095),
             {"/data/none/n"}},
            {"one unterminated line a byte longer",
             lineOf("d /data/none/n t ", 4098).substr(0, 4097),
             {"/data/none/n"}},
            {"a line of a block with its newline, then an unterminated one",
             lineOf("d /data/none/o t ", 4096) + "d /data/none/p",
             {"/data/none/o", "/data/none/p"}},
            {"the rest of a line longer than a block is no line of its own",
             "d /data/x t " + std::string(5000, 'o') + " /data/none/q t\n",
             {}},
            {"a NUL in the device item, which is still one item",
             "d\0x /data/none/k t o 0 0\n\0 /data/none/l t\nd /data/none/m\0n t\n"s,
             {"/data/none/k", "/data/none/l", "/data/none/m"}},
    };
    for (const Case& c : cases) {
        writeTable(c.table);
        // Paths inside the test's own /data, where nothing is mounted: each unmount fails with
        // ENOENT, and names its mount point.
        EXPECT_EQ(c.recorded.empty() ? 0 : -1, umount_sub_dirs("/data/none")) << c.what;
        Log expected;
        for (auto it = c.recorded.rbegin(); it != c.recorded.rend(); ++it) {
            expected.push_back(unmounting(*it));
            expected.push_back(unmountError(*it, "No such file or directory"));
        }
        EXPECT_EQ(expected, takeLog()) << c.what;
    }
}

// The end of the first block, after the 4096 bytes of a line and its newline, falls at each byte of
// the next line: before it, in its device, its blanks, its mount point and after it. The line's
// start is handed out apart from its rest, and the two read as one line.
TEST_F(TableFixtureTest, UnmountReadsALineThatTheBlockEndCuts) {
    const std::string line = "dev  /data/none/r  t o\n";
    for (size_t cut = 0; cut <= line.size(); ++cut) {
        writeTable(lineOf("d /data/none/q t ", 4096 - cut) + line + "d /data/none/s t\n");
        EXPECT_EQ(-1, umount_sub_dirs("/data/none/")) << cut;
        Log expected;
        for (const char* point : {"/data/none/s", "/data/none/r", "/data/none/q"}) {
            expected.push_back(unmounting(point));
            expected.push_back(unmountError(point, "No such file or directory"));
        }
        EXPECT_EQ(expected, takeLog()) << cut;
    }
}

// An item holds any byte but a blank: control bytes, bytes of 0x80 and over, and NULs (in a hostile
// table or a snapshot's), alone or in runs that stand anywhere in a sixteen-byte step, end no item,
// and each blank ends one after them. isMountedPath's pieces end at a NUL instead, and hold none.
TEST_F(TableFixtureTest, ItemsHoldEveryByteButABlank) {
    // The bytes beside the blanks' values, and at the ends of the range.
    const std::string others = "\x01\x08\x0e\x1f!\x7f\x80\xff";
    const std::string blanks = " \t\v\f\r";
    const auto run = [&](size_t length, bool withNul) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i) {
            bytes += withNul && i % 3 == 1 ? '\0' : others[i % others.size()];
        }
        return bytes;
    };
    for (size_t length = 0; length <= 40; ++length) {
        std::string table;
        std::string pieces;
        Points recorded;
        for (size_t b = 0; b < blanks.size(); ++b) {
            const char blank = blanks[b];
            const std::string point = "/data/none/" + std::to_string(b) + run(length, false);
            table += "d" + run(length, true) + blank + point + blank + "t o 0 0\n";
            pieces += "d" + run(length, false) + blank + point + blank + "t o 0 0\n";
            recorded.push_back(point);
        }
        writeTable(table);
        EXPECT_EQ(-1, umount_sub_dirs("/data/none/")) << length;
        Log expected;
        for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
            expected.push_back(unmounting(*it));
            expected.push_back(unmountError(*it, "No such file or directory"));
        }
        EXPECT_EQ(expected, takeLog()) << length;
        writeTable(pieces);
        for (const std::string& point : recorded) {
            EXPECT_EQ(1, isMountedPath(point.c_str())) << length;
            EXPECT_EQ(0, isMountedPath(point.substr(0, point.size() - 1).c_str())) << length;
        }
    }
}

// A mount point holds no blank: a prefix that goes on past one reaches none, though the line's
// bytes go on as it does.
TEST_F(TableFixtureTest, UnmountPrefixReachesNoFurtherThanTheMountPoint) {
    writeTable("d /data/none/1 t o 0 0\nd /data/none/2\nd /data/none/3 " + std::string(5000, 'o') +
               "\n");
    for (const char* prefix : {"/data/none/1 t", "/data/none/2\n", "/data/none/3 o"}) {
        EXPECT_EQ(0, umount_sub_dirs(prefix)) << prefix;
        EXPECT_EQ(Log{}, takeLog()) << prefix;
    }
}

TEST_F(TableFixtureTest, TableThatCannotBeOpened) {
    const int before = openDescriptorCount();
    EXPECT_EQ(0, isMountedPath("/"));
    EXPECT_EQ(Log{systemError("Error opening /proc/mounts (No such file or directory)")},
              takeLog());
    EXPECT_EQ(-1, umount_sub_dirs("/data/none"));
    EXPECT_EQ(Log{systemError("could not open /proc/mounts\n")}, takeLog());
    EXPECT_EQ(before, openDescriptorCount());
}

TEST_F(TableFixtureTest, TableThatCannotBeReadIsEmpty) {
    ASSERT_EQ(0, mkdir("/proc/mounts", 0755));
    const int before = openDescriptorCount();
    EXPECT_EQ(0, isMountedPath(""));
    EXPECT_EQ(0, umount_sub_dirs("/data/none"));
    EXPECT_EQ(Log{}, takeLog());
    EXPECT_EQ(before, openDescriptorCount());
}

class MountedPathTest : public SandboxTest {};

TEST_F(MountedPathTest, AnswersFromTheKernelsTable) {
    EXPECT_EQ(1, isMountedPath("/data"));  // the sandbox's own tmpfs
    EXPECT_EQ(1, isMountedPath("/proc"));
    EXPECT_EQ(0, isMountedPath("/data/"));
    EXPECT_EQ(0, isMountedPath("/dat"));
    EXPECT_EQ(0, isMountedPath("/data/system"));
    EXPECT_EQ(0, isMountedPath("tmpfs"));  // only ever a device or a type

    OwnMounts mounts;
    ASSERT_TRUE(mounts.ok());
    EXPECT_EQ(0, isMountedPath("/data/m"));
    ASSERT_TRUE(mounts.mount({"/data/m", "/data/q y"}));
    EXPECT_EQ(1, isMountedPath("/data/m"));
    EXPECT_EQ(0, isMountedPath("/data/q y"));
    EXPECT_EQ(1, isMountedPath("/data/q\\040y"));
    ASSERT_EQ(0, umount2("/data/m", 0));
    EXPECT_EQ(0, isMountedPath("/data/m"));
    EXPECT_EQ(Log{}, takeLog());
}

TEST_F(MountedPathTest, LeavesNoDescriptorBehind) {
    const int before = openDescriptorCount();
    EXPECT_EQ(1, isMountedPath("/data"));
    EXPECT_EQ(0, isMountedPath("/not/mounted"));
    EXPECT_EQ(before, openDescriptorCount());
}

TEST_F(MountedPathTest, ConcurrentLookupsAgree) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 100; ++i) {
                if (isMountedPath("/data") != 1 || isMountedPath("/data/") != 0) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
}

// What a child in a scratch namespace sends back: fields separated by NUL bytes.
void put(std::string* out, const std::string& field) {
    out->append(field);
    out->push_back('\0');
}

std::string scratchFailure(const char* what) {
    std::string out;
    put(&out, "skip");
    put(&out, std::string(what) + ": " + strerror(errno));
    return out;
}

// In a mount namespace of its own whose root is a fresh tmpfs, holding nothing but /proc and the
// mounts made here, runs umount_sub_dirs(""). Only there may an empty prefix go out: it matches
// every mount point of the table.
std::string runEmptyPrefixInScratchNamespace() {
    // The sandbox's mounts are private already, so nothing done here reaches its namespace.
    if (unshare(CLONE_NEWNS) != 0) return scratchFailure("unshare(CLONE_NEWNS)");
    // pivot_root() wants a root that is itself a mount: first a tmpfs to stand on, then the new
    // root on it, then the old one detached.
    if (mount("tmpfs", "/data", "tmpfs", 0, nullptr) != 0) return scratchFailure("stage tmpfs");
    if (chdir("/data") != 0 || chroot(".") != 0) return scratchFailure("chroot to the stage");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return scratchFailure("make mounts private");
    }
    if (mkdir("/new", 0755) != 0 || mount("tmpfs", "/new", "tmpfs", 0, nullptr) != 0) {
        return scratchFailure("new root");
    }
    if (mkdir("/new/old", 0755) != 0 || syscall(SYS_pivot_root, "/new", "/new/old") != 0) {
        return scratchFailure("pivot_root");
    }
    if (chdir("/") != 0 || umount2("/old", MNT_DETACH) != 0 || rmdir("/old") != 0) {
        return scratchFailure("detach the old root");
    }
    if (mkdir("/proc", 0555) != 0 || mount("proc", "/proc", "proc", 0, nullptr) != 0) {
        return scratchFailure("mount proc");
    }
    for (const char* point : {"/a", "/a/b", "/c"}) {
        if (mkdir(point, 0755) != 0 || mount("tmpfs", point, "tmpfs", 0, nullptr) != 0) {
            return scratchFailure(point);
        }
    }
    std::string out;
    put(&out, "ran");
    put(&out, std::to_string(umount_sub_dirs("")));
    for (const fakes::LogLine& line : takeLog()) {
        put(&out, std::to_string(line.buffer));
        put(&out, std::to_string(line.priority));
        put(&out, line.tag);
        put(&out, line.text);
    }
    put(&out, "left");
    for (const std::string& point : mountPoints()) put(&out, point);
    return out;
}

TEST_F(UnmountTest, EmptyPrefixMatchesEveryMountPoint) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        const std::string out = runEmptyPrefixInScratchNamespace();
        _exit(android::base::WriteFully(fds[1], out.data(), out.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    EXPECT_TRUE(android::base::ReadFdToString(fds[0], &out));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<std::string> fields;
    for (size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos;
         start = end + 1) {
        fields.push_back(out.substr(start, end - start));
    }
    ASSERT_GE(fields.size(), 2u);
    if (fields[0] == "skip") GTEST_SKIP() << "no scratch namespace: " << fields[1];
    ASSERT_EQ("ran", fields[0]);
    auto left = std::find(fields.begin(), fields.end(), "left");
    ASSERT_NE(fields.end(), left);
    ASSERT_EQ(0u, (left - fields.begin() - 2) % 4);
    Log log;
    for (auto it = fields.begin() + 2; it != left; it += 4) {
        log.push_back({std::stoi(it[0]), std::stoi(it[1]), it[2], it[3]});
    }

    // The table held "/", "/proc", "/a", "/a/b" and "/c". /proc stays busy while the table is
    // open; for its root a process's unmount only makes it read-only, and succeeds.
    EXPECT_EQ("-1", fields[1]);
    EXPECT_EQ((Log{unmounting("/c"), unmounting("/a/b"), unmounting("/a"), unmounting("/proc"),
                   unmountError("/proc", "Device or resource busy"), unmounting("/")}),
              log);
    EXPECT_EQ((Points{"/", "/proc"}), Points(left + 1, fields.end()));
}

class PathExistsTest : public SandboxTest {};

TEST_F(PathExistsTest, AnswersOneForAnythingThatExists) {
    writeFile("/data/file", "x");
    ASSERT_EQ(0, mkdir("/data/dir", 0755));
    ASSERT_EQ(0, mkfifo("/data/fifo", 0644));
    ASSERT_EQ(0, symlink("/data/file", "/data/to-file"));
    ASSERT_EQ(0, symlink("/data/dir", "/data/to-dir"));
    ASSERT_EQ(0, symlink("/dev/null", "/data/to-device"));
    ASSERT_EQ(0, symlink("/data/missing", "/data/dangling"));
    ASSERT_EQ(0, symlink("/data/loop", "/data/loop"));
    struct Case {
        const char* path;
        int expected;
    };
    const Case cases[] = {
            {"/", 1},
            {"/data", 1},
            {"/data/dir", 1},
            {"/data/dir/", 1},
            {"/data/file", 1},
            {"/dev/null", 1},
            {"/data/fifo", 1},
            {"/data/to-file", 1},
            {"/data/to-dir", 1},
            {"/data/to-device", 1},
            {"/data/missing", 0},
            {"/data/dangling", 0},
            {"/data/loop", 0},
            {"/data/file/", 0},
            {"/data/file/x", 0},
            {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, isDirectory(c.path)) << c.path;
    EXPECT_EQ(Log{}, takeLog());
}

}  // namespace
}  // namespace vestro::testing
