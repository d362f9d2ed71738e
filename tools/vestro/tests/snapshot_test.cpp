// SPDX-License-Identifier: Apache-2.0
// Hostile device snapshots, as a bug report's attachment may hold them. For each one the tool must
// refuse in one line, naming the entry, before the library is asked anything (or, at the edge of a
// limit, answer as for the plain snapshot): it must read nothing
// outside the snapshot, neither hang nor swell, change nothing in the snapshot and leave no mount
// or process behind. Every case runs as root, and as an unprivileged user where the kernel gives
// one a user namespace.

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fleet_shape.h"
#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

constexpr std::string_view kEmulator = VESTRO_EMULATOR;
// qemu-user runs threads of its own, so an unprivileged process under it can never have the user
// namespace that the tool's sandbox then needs: under an emulator the cases run as root alone.
std::vector<bool> unprivilegedToo() {
    if (kEmulator.empty()) return {false, true};
    return {false};
}
// A sparse file's size, in off_t: a long of 32 bits cannot hold it.
constexpr off_t kTwoGiB = off_t{2} << 30;
// The most a snapshot's file may hold.
constexpr off_t kFileLimit = off_t{4} << 20;

// The mount points of this process's namespace, the host's: the tool's must stay its own.
std::vector<std::string> hostMounts() {
    std::ifstream table("/proc/self/mountinfo");
    std::vector<std::string> points;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        points.push_back(point);
    }
    return points;
}

// Every entry below dir, links not followed: its kind, permissions, size, time of change, and
// the bytes of small files or a link's target. A tool that changed anything changes this.
std::map<std::string, std::string> gDigest;
int digestEntry(const char* path, const struct stat* st, int, FTW*) {
    std::string& entry = gDigest[path];
    entry = std::to_string(st->st_mode) + " " + std::to_string(st->st_size) + " " +
            std::to_string(st->st_nlink) + " " + std::to_string(st->st_mtim.tv_sec) + "." +
            std::to_string(st->st_mtim.tv_nsec) + " " + std::to_string(st->st_ctim.tv_nsec);
    if (S_ISLNK(st->st_mode)) {
        char target[PATH_MAX];
        ssize_t length = readlink(path, target, sizeof(target));
        if (length > 0) entry.append(target, length);
    } else if (S_ISREG(st->st_mode) && st->st_size <= (1 << 20)) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        entry += " " + std::to_string(std::hash<std::string>()(content.str()));
    }
    return 0;
}

std::map<std::string, std::string> digest(const std::string& dir) {
    gDigest.clear();
    nftw(dir.c_str(), digestEntry, 16, FTW_PHYS);
    return std::move(gDigest);
}

// A fixture that cannot be made fails its case; an entry that this host will not let be made
// (a device node without the right to) skips it.
struct CannotMake : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void must(bool done, const std::string& what) {
    if (!done) throw std::logic_error(what + ": " + strerror(errno));
}

void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::ofstream(path) << content;
    chmod(path.c_str(), mode);
}

// A scratch directory with a small snapshot (snap/) and, beside it, a host secret: a root-only
// file holding a marker, as a record file and a persona record would read it.
struct Fixture {
    SnapshotWriter writer;
    std::string scratch = writer.dir();
    std::string root = scratch + "/snap";  // the snapshot
    std::string users = root + "/data/system/users";
    std::string secret = scratch + "/secret";
    std::string marker = "host-secret-" + std::to_string(std::mt19937_64(std::random_device{}())());

    Fixture() {
        if (scratch.empty()) return;
        writer.write({{"secret",
                       "<user id=\"10\" flags=\"305419896\" attributes=\"305419896\" "
                       "personastate=\"" +
                               marker + "\" />\n"}},
                     0600);
        writer.write({{"hostdir/10.xml", "<persona personastate=\"" + marker + "\" />\n"}});
        chmod(writer.path("hostdir").c_str(), 0700);
        writer.writeSmallDevice("snap");
    }

    // Binds from over the snapshot's entry over, in the tool's namespace only.
    void bindOver(const std::string& from, const std::string& over) const {
        if (geteuid() != 0) throw CannotMake("a bind over " + over + " needs root");
        binds.emplace_back(from, over);
    }
    // Line ends after what the file holds, up to size bytes.
    void padTo(const std::string& path, off_t size) const {
        struct stat st;
        must(stat(path.c_str(), &st) == 0, "stat " + path);
        std::ofstream(path, std::ios::app) << std::string(size - st.st_size, '\n');
    }
    mutable Binds binds;

    void replaceWithLink(const std::string& path, const std::string& target) const {
        remove(path.c_str());
        must(symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
    }
    void replaceWithNode(const std::string& path, mode_t mode, dev_t device = 0) const {
        remove(path.c_str());
        if (mknod(path.c_str(), mode | 0644, device) == 0) return;
        if (errno != EPERM) must(false, "mknod " + path);
        throw CannotMake("mknod " + path + ": " + strerror(errno));
    }
    // depth directories named "d", one inside the next, below the users directory.
    void nest(int depth) const { must(writer.nest("snap/data/system/users", depth), "nest"); }
};

// A record file in the fixture's snapshot.
void writeRecord(const Fixture& f, int id, int flags, int attributes) {
    writeFile(f.users + "/" + std::to_string(id) + ".xml",
              "<user id=\"" + std::to_string(id) + "\" flags=\"" + std::to_string(flags) +
                      "\" attributes=\"" + std::to_string(attributes) + "\" />\n");
}

// A persona: its record file with the persona bit and its persona record file, SUPER_LOCKED (for
// any other state, isPersonaSuperLocked answers a comparison result that the C library chooses).
void writePersona(const Fixture& f, int id, int attributes) {
    writeRecord(f, id, 48, attributes);
    const std::string dir = f.users + "/" + std::to_string(id);
    mkdir(dir.c_str(), 0755);
    writeFile(dir + "/" + std::to_string(id) + ".xml",
              "<persona personastate=\"SUPER_LOCKED\" />\n");
}

// The persona list: count IDs, from first on.
void writePersonaList(const Fixture& f, int first, int count) {
    std::string list = "<personas>\n";
    for (int id = first; id < first + count; ++id) {
        list += "    <user id=\"" + std::to_string(id) + "\" />\n";
    }
    writeFile(f.users + "/0/personalist.xml", list + "</personas>\n");
}

// Users on both sides of the last one with a first application UID (ID x 100000 + 10000) that a
// uid_t holds, 42949; 70009's would wrap to 2705942704, a UID of 27059's, whose record denies
// the SD card; and a negative ID, whose UID would wrap to one of user 42944's.
void writeUsersAroundTheLastUid(const Fixture& f) {
    writePersona(f, 42949, 0x80);
    writePersona(f, 42950, 0x80);
    writePersona(f, 70009, 0x80);
    writePersona(f, 27059, 0);
    writeRecord(f, -5, 48, 0x80);
}

// A mount table whose one mount point, of a user without a record file, ends in two bytes that are
// no UTF-8 and a valid sequence.
void writeInvalidUtf8MountPoint(const Fixture& f) {
    writeFile(f.root + "/proc/mounts", "tmpfs /mnt/user/77/\xff\xfe\xc3\xa9 tmpfs rw 0 0\n");
}

// The most that a snapshot's users tree may hold of files, together.
constexpr off_t kTreeLimit = off_t{64} << 20;

// Files (sparse: they read as zeros) in user 0's directory, so that the users tree's files hold
// size bytes together, none more than a snapshot's file may hold.
void fillTreeTo(const Fixture& f, off_t size) {
    off_t held = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.users)) {
        if (entry.is_regular_file()) held += static_cast<off_t>(entry.file_size());
    }
    for (int i = 0; held < size; ++i) {
        const off_t part = std::min(size - held, kFileLimit);
        const std::string path = f.users + "/0/fill" + std::to_string(i);
        writeFile(path, "");
        must(truncate(path.c_str(), part) == 0, "truncate " + path);
        held += part;
    }
}

// What user shows of user 70009, past the last application UID, a persona record file beside its
// record file (flags 0x30, attributes 0x80): the lines between that the case's sources give, and
// its findings.
std::string factsOfUser70009(const std::string& between, const std::string& findings) {
    return "user                  70009\n"
           "known from            record file\n"
           "record file           \"/data/system/users/70009.xml\"\n"
           "getUserFlagsXml       0x00000030 (PERSONA|0x00000010)\n"
           "getUserAttributes     0x00000080 (EXT_SDCARD)\n" +
           between +
           "persona record file   \"/data/system/users/70009/70009.xml\"\n"
           "isPersonaSuperLocked  0 (super-locked)\n"
           "canUseExtSdcard       - (user 70009 has no application UID: ID x 100000 + 10000 fits "
           "the 32 bits of a UID for IDs 0 to 42949 only)\n"
           "storage               -\n"
           "findings              " +
           findings + "\n";
}
// What a source's line adds where its scan lists more IDs than the tool takes.
const std::string kPastTheLimit =
        " (it lists more than 65536 IDs, the most the tool takes: the rest are left out)\n";

// The snapshot as it is made, which the tool answers about.
const char kPlainUsers[] = R"(ID  FLAGS       ATTRIBUTES  KINDS    SUPER-LOCKED  EXT-SDCARD
0   0x00000013  0x00000000  -        -             -
10  0x00000030  0x00000080  persona  no            yes
)";

const std::string kNotInASnapshot = "; a snapshot holds only directories and regular files\n";

// One hostile snapshot. In the messages, ROOT stands for the snapshot's directory.
struct Case {
    const char* name;
    std::function<void(const Fixture&)> make;
    std::string err = "";      // the whole of standard error
    std::string errLike = "";  // or, where it depends on the build, a pattern for it (fnmatch)
    Args args = {"--log", "users"};
    int status = 2;  // a refused snapshot is trouble
    rlim_t maxFiles = 0;
    std::string out = "";  // what a snapshot at the edge of a limit is answered with
    // Or, for a longer answer, what it holds and its number of lines.
    std::vector<std::string> outHolds = {};
    size_t outLines = 0;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case kCases[] = {
        {"AbsoluteLinkToAHostSecret",
         [](const Fixture& f) { f.replaceWithLink(f.users + "/10.xml", f.secret); },
         "vestro: ROOT/data/system/users/10.xml: is a symbolic link" + kNotInASnapshot},
        {"RelativeLinkToAHostSecret",
         [](const Fixture& f) {
             f.replaceWithLink(f.users + "/10/10.xml", "../../../../../secret");
         },
         "vestro: ROOT/data/system/users/10/10.xml: is a symbolic link" + kNotInASnapshot},
        {"LinkToAHostDirectory",
         [](const Fixture& f) {
             std::filesystem::remove_all(f.users + "/10");
             f.replaceWithLink(f.users + "/10", f.scratch + "/hostdir");
         },
         "vestro: ROOT/data/system/users/10: is a symbolic link" + kNotInASnapshot},
        {"LinkedDataParent",
         [](const Fixture& f) {
             std::filesystem::rename(f.root + "/data", f.scratch + "/hostdata");
             f.replaceWithLink(f.root + "/data", f.scratch + "/hostdata");
         },
         "vestro: ROOT/data: is a symbolic link" + kNotInASnapshot},
        {"LinkedProperties",
         [](const Fixture& f) { f.replaceWithLink(f.root + "/properties", f.secret); },
         "vestro: ROOT/properties: is a symbolic link" + kNotInASnapshot},
        {"LinkedProc",
         [](const Fixture& f) {
             std::filesystem::remove_all(f.root + "/proc");
             f.replaceWithLink(f.root + "/proc", "/proc");
         },
         "vestro: ROOT/proc: is a symbolic link" + kNotInASnapshot},
        {"LinkedMountTable",
         [](const Fixture& f) { f.replaceWithLink(f.root + "/proc/mounts", "/proc/self/mounts"); },
         "vestro: ROOT/proc/mounts: is a symbolic link" + kNotInASnapshot},
        {"FifoAsProperties",
         [](const Fixture& f) { f.replaceWithNode(f.root + "/properties", S_IFIFO); },
         "vestro: ROOT/properties: is a FIFO" + kNotInASnapshot},
        {"FifoAsMountTable",
         [](const Fixture& f) { f.replaceWithNode(f.root + "/proc/mounts", S_IFIFO); },
         "vestro: ROOT/proc/mounts: is a FIFO" + kNotInASnapshot},
        {"FifoAsRecordFile",
         [](const Fixture& f) { f.replaceWithNode(f.users + "/10.xml", S_IFIFO); },
         "vestro: ROOT/data/system/users/10.xml: is a FIFO" + kNotInASnapshot},
        {"LinkToUrandom",
         [](const Fixture& f) { f.replaceWithLink(f.users + "/10.xml", "/dev/urandom"); },
         "vestro: ROOT/data/system/users/10.xml: is a symbolic link" + kNotInASnapshot},
        {"LinkToStandardInput",
         [](const Fixture& f) { f.replaceWithLink(f.users + "/10/10.xml", "/proc/self/fd/0"); },
         "vestro: ROOT/data/system/users/10/10.xml: is a symbolic link" + kNotInASnapshot},
        {"SocketInTheTree",
         [](const Fixture& f) { f.replaceWithNode(f.users + "/10/socket", S_IFSOCK); },
         "vestro: ROOT/data/system/users/10/socket: is a socket" + kNotInASnapshot},
        {"CharacterDeviceAsRecordFile",
         [](const Fixture& f) { f.replaceWithNode(f.users + "/10.xml", S_IFCHR, makedev(1, 8)); },
         "vestro: ROOT/data/system/users/10.xml: is a character device" + kNotInASnapshot},
        {"BlockDeviceInTheTree",
         [](const Fixture& f) { f.replaceWithNode(f.users + "/0/disk", S_IFBLK, makedev(7, 0)); },
         "vestro: ROOT/data/system/users/0/disk: is a block device" + kNotInASnapshot},
        {"HardLinkToAHostSecret",
         [](const Fixture& f) {
             remove((f.users + "/10.xml").c_str());
             must(link(f.secret.c_str(), (f.users + "/10.xml").c_str()) == 0, "link");
         },
         "vestro: ROOT/data/system/users/10.xml: is a regular file with 2 hard links; a "
         "snapshot's files have no other names\n"},
        {"ControlBytesInAName",
         [](const Fixture& f) { f.replaceWithLink(f.users + "/x\n\x1b[31m", f.secret); },
         "vestro: ROOT/data/system/users/x\\n\\033[31m: is a symbolic link" + kNotInASnapshot},
        {"NineteenHundredNestedDirectories", [](const Fixture& f) { f.nest(1900); },
         "vestro: ROOT/data/system/users/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/"
         "d/d/d: lies more than 32 directories deep, deeper than a snapshot's tree may go\n"},
        {"SparseRecordOf2GiB",
         [](const Fixture& f) {
             must(truncate((f.users + "/10.xml").c_str(), kTwoGiB) == 0, "truncate");
         },
         "vestro: ROOT/data/system/users/10.xml: is larger than 4 MiB, the most a snapshot's "
         "file may hold\n"},
        {"SparsePropertiesOf2GiB",
         [](const Fixture& f) {
             must(truncate((f.root + "/properties").c_str(), kTwoGiB) == 0, "truncate");
         },
         "vestro: ROOT/properties: is larger than 4 MiB, the most a snapshot's file may hold\n"},
        {"SparseMountTableOf2GiB",
         [](const Fixture& f) {
             must(truncate((f.root + "/proc/mounts").c_str(), kTwoGiB) == 0, "truncate");
         },
         "vestro: ROOT/proc/mounts: is larger than 4 MiB, the most a snapshot's file may "
         "hold\n"},
        {"TenThousandAndOneEntries",
         [](const Fixture& f) {
             for (int i = 0; i < 10000; ++i) {
                 writeFile(f.users + "/0/" + std::to_string(i), "");
             }
         },
         "vestro: ROOT/data/system/users: holds more than 10000 entries, the most a snapshot's "
         "tree may hold\n"},
        {"RecordOf4MiBLessOne",
         [](const Fixture& f) { f.padTo(f.users + "/10.xml", kFileLimit - 1); },
         "",
         "",
         {"users"},
         0,
         0,
         kPlainUsers},
        {"RecordOf4MiB",
         [](const Fixture& f) { f.padTo(f.users + "/10.xml", kFileLimit); },
         "",
         "",
         {"users"},
         0,
         0,
         kPlainUsers},
        {"RecordOf4MiBAndOne",
         [](const Fixture& f) { f.padTo(f.users + "/10.xml", kFileLimit + 1); },
         "vestro: ROOT/data/system/users/10.xml: is larger than 4 MiB, the most a snapshot's "
         "file may hold\n"},
        // The tree's limit counts the bytes its files yield, from the first on.
        {.name = "TreeOf64MiB",
         .make = [](const Fixture& f) { fillTreeTo(f, kTreeLimit); },
         .args = {"users"},
         .status = 0,
         .out = kPlainUsers},
        {.name = "TreeOf64MiBAndOne",
         .make = [](const Fixture& f) { fillTreeTo(f, kTreeLimit + 1); },
         .err = "vestro: ROOT/data/system/users: holds more than 64 MiB of files, the most a "
                "snapshot's tree may hold\n"},
        // No property of a device holds a NUL byte: the key is not cut at it.
        {"NulByteInAPropertyKey",
         [](const Fixture& f) {
             writeFile(f.root + "/properties", std::string("ro.crypto.type\0x=file\n", 22));
         },
         "vestro: ROOT/properties: cannot set ro.crypto.type\\000x\n"},
        {"NulByteInAPropertyValue",
         [](const Fixture& f) {
             writeFile(f.root + "/properties", std::string("ro.crypto.type=file\0x\n", 22));
         },
         "vestro: ROOT/properties: cannot set ro.crypto.type\n"},
        // One rule with snapshot, which cannot write such a value back as it was.
        {"LineBreakInALibraryProperty",
         [](const Fixture& f) {
             writeFile(f.root + "/properties", "[ro.crypto.type]: [fi\nle]\n");
         },
         "vestro: ROOT/properties: the property ro.crypto.type holds a line break, which a "
         "snapshot's properties cannot hold\n"},
        {"CarriageReturnInALibraryProperty",
         [](const Fixture& f) { writeFile(f.root + "/properties", "vold.decrypt=trigger\rx\n"); },
         "vestro: ROOT/properties: the property vold.decrypt holds a line break, which a "
         "snapshot's properties cannot hold\n"},
        {"LineBreakInTheBuildIdentity",
         [](const Fixture& f) {
             writeFile(f.root + "/properties", "[ro.build.fingerprint]: [v/b/b:11\n/R/1]\n");
         },
         "vestro: ROOT/properties: the property ro.build.fingerprint holds a line break, which a "
         "snapshot's properties cannot hold\n"},
        {"LineBreakInTheSnapshotTime",
         [](const Fixture& f) { writeFile(f.root + "/properties", "vestro.snapshot.time=x\ry\n"); },
         "vestro: ROOT/properties: the property vestro.snapshot.time holds a line break, which a "
         "snapshot's properties cannot hold\n"},
        // A property that a snapshot does not keep is not the tool's to refuse.
        {"LineBreakInAnotherProperty",
         [](const Fixture& f) {
             writeFile(f.root + "/properties", "[ro.build.description]: [one\ntwo]\n");
         },
         "",
         "",
         {"users"},
         0,
         0,
         kPlainUsers},
        // Reported as 0 bytes, it yields several MiB: the limit holds what is read.
        {"KallsymsBoundOverARecordFile",
         [](const Fixture& f) { f.bindOver("/proc/kallsyms", f.users + "/10.xml"); },
         "vestro: ROOT/data/system/users/10.xml: is larger than 4 MiB, the most a snapshot's "
         "file may hold\n"},
        {"TenThousandEntries",
         [](const Fixture& f) {
             // The fixture's tree holds 6 entries of its own.
             for (int i = 0; i < 10000 - 6; ++i) {
                 writeFile(f.users + "/0/" + std::to_string(i), "");
             }
         },
         "",
         "",
         {"users"},
         0,
         0,
         kPlainUsers},
        {.name = "UsersAroundTheLastUid",
         .make = writeUsersAroundTheLastUid,
         .args = {"users"},
         .status = 0,
         .out = "ID     FLAGS       ATTRIBUTES  KINDS    SUPER-LOCKED  EXT-SDCARD\n"
                "-5     0x00000030  0x00000080  -        -             -\n"
                "0      0x00000013  0x00000000  -        -             -\n"
                "10     0x00000030  0x00000080  persona  no            yes\n"
                "27059  0x00000030  0x00000000  persona  yes           no\n"
                "42949  0x00000030  0x00000080  persona  yes           yes\n"
                "42950  0x00000030  0x00000080  persona  yes           -\n"
                "70009  0x00000030  0x00000080  persona  yes           -\n"},
        {.name = "UsersAroundTheLastUidAsJson",
         .make = writeUsersAroundTheLastUid,
         .args = {"users", "--json"},
         .status = 0,
         .outHolds = {"{\"id\": 42949, \"flags\": 48, \"attributes\": 128, "
                      "\"kinds\": [\"persona\"], \"superLocked\": true, \"extSdcard\": true}",
                      "{\"id\": 42950, \"flags\": 48, \"attributes\": 128, "
                      "\"kinds\": [\"persona\"], \"superLocked\": true, \"extSdcard\": null}",
                      "{\"id\": 70009, \"flags\": 48, \"attributes\": 128, "
                      "\"kinds\": [\"persona\"], \"superLocked\": true, \"extSdcard\": null}"},
         .outLines = 9},
        {.name = "UserPastTheLastUid",
         .make = writeUsersAroundTheLastUid,
         .args = {"user", "70009"},
         .status = 0,
         .out = "user                  70009\n"
                "known from            record file\n"
                "record file           \"/data/system/users/70009.xml\"\n"
                "getUserFlagsXml       0x00000030 (PERSONA|0x00000010)\n"
                "getUserAttributes     0x00000080 (EXT_SDCARD)\n"
                "userinfo entry        - (the property is unset)\n"
                "getUserFlags          0x00000030 (PERSONA|0x00000010) from the record file\n"
                "kinds                 persona\n"
                "persona list          no\n"
                "scanZelkPersonas      no\n"
                "persona record file   \"/data/system/users/70009/70009.xml\"\n"
                "isPersonaSuperLocked  0 (super-locked)\n"
                "canUseExtSdcard       - (user 70009 has no application UID: ID x 100000 + 10000 "
                "fits the 32 bits of a UID for IDs 0 to 42949 only)\n"
                "storage               -\n"
                "findings              -\n"},
        {.name = "UserPastTheLastUidAsJson",
         .make = writeUsersAroundTheLastUid,
         .args = {"user", "42950", "--json"},
         .status = 0,
         .outHolds = {", \"canUseExtSdcard\": null, \"uid\": null, "},
         .outLines = 1},
        {.name = "UserAtTheLastUid",
         .make = writeUsersAroundTheLastUid,
         .args = {"user", "42949", "--json"},
         .status = 0,
         .outHolds = {", \"canUseExtSdcard\": 1, \"uid\": 4294910000, "},
         .outLines = 1},
        {.name = "NegativeUser",
         .make = writeUsersAroundTheLastUid,
         .args = {"user", "-5"},
         .status = 0,
         .out = "user                  -5\n"
                "known from            record file\n"
                "record file           \"/data/system/users/-5.xml\"\n"
                "getUserFlagsXml       0x00000030 (PERSONA|0x00000010)\n"
                "getUserAttributes     0x00000080 (EXT_SDCARD)\n"
                "userinfo entry        - (the property is unset)\n"
                "getUserFlags          0x00000030 (PERSONA|0x00000010) from the record file\n"
                "kinds                 -\n"
                "persona list          no\n"
                "scanZelkPersonas      no\n"
                "persona record file   \"/data/system/users/-5/-5.xml\" (missing)\n"
                "isPersonaSuperLocked  0 (super-locked: no persona record file)\n"
                "canUseExtSdcard       - (user -5 has no application UID: ID x 100000 + 10000 fits "
                "the 32 bits of a UID for IDs 0 to 42949 only)\n"
                "storage               -\n"
                "findings              -\n"},
        {.name = "PersonasWithoutRecordsAroundTheLastUid",
         .make =
                 [](const Fixture& f) {
                     writeFile(f.root + "/properties",
                               "persist.sys.zelk.userinfo=0,19:10,48:42949,48:42950,48:70009,48\n");
                     for (int id : {42949, 42950, 70009}) {
                         const std::string dir = f.users + "/" + std::to_string(id);
                         mkdir(dir.c_str(), 0755);
                         writeFile(dir + "/" + std::to_string(id) + ".xml",
                                   "<persona personastate=\"ACTIVE\" />\n");
                     }
                 },
         .args = {"check"},
         .status = 1,
         .out = "error    record-missing            42949  listed in the userinfo property but has "
                "no record file /data/system/users/42949.xml\n"
                "warning  persona-sources-disagree  42949  a persona in the userinfo property "
                "(scanZelkPersonas) but not in the persona list (scanLegacyPersonas)\n"
                "warning  ext-sdcard-by-default     42949  no record file "
                "/data/system/users/42949.xml that the library can open: canUseExtSdcard grants "
                "the SD card by default\n"
                "error    record-missing            42950  listed in the userinfo property but has "
                "no record file /data/system/users/42950.xml\n"
                "warning  persona-sources-disagree  42950  a persona in the userinfo property "
                "(scanZelkPersonas) but not in the persona list (scanLegacyPersonas)\n"
                "error    record-missing            70009  listed in the userinfo property but has "
                "no record file /data/system/users/70009.xml\n"
                "warning  persona-sources-disagree  70009  a persona in the userinfo property "
                "(scanZelkPersonas) but not in the persona list (scanLegacyPersonas)\n"},
        {.name = "PersonaListPastTheLimit",
         .make =
                 [](const Fixture& f) {
                     writePersonaList(f, 10, 70000);
                     writePersona(f, 70009, 0x80);
                 },
         .err = "vestro: scanZelkPersonas lists more than 65536 IDs, the most the tool takes: the "
                "rest are left out\n",
         .args = {"user", "70009"},
         .status = 0,
         .out = factsOfUser70009(
                 "userinfo entry        - (the property is unset)\n"
                 "getUserFlags          0x00000030 (PERSONA|0x00000010) from the record file\n"
                 "kinds                 persona\n"
                 "persona list          no" +
                         kPastTheLimit + "scanZelkPersonas      no" + kPastTheLimit,
                 "-")},
        // With the userinfo property set, the persona list is scanLegacyPersonas's too.
        {.name = "LegacyPersonaListPastTheLimit",
         .make =
                 [](const Fixture& f) {
                     writePersonaList(f, 10, 70000);
                     writePersona(f, 70009, 0x80);
                     writeFile(f.root + "/properties", "persist.sys.zelk.userinfo=0,19:10,48\n");
                 },
         .err = "vestro: scanLegacyPersonas lists more than 65536 IDs, the most the tool takes: "
                "the rest are left out\n",
         .args = {"user", "70009"},
         .status = 1,
         .out = factsOfUser70009("userinfo entry        - (the property is set, without this "
                                 "user)\n"
                                 "getUserFlags          0x00000000 from the userinfo property\n"
                                 "kinds                 -\n"
                                 "persona list          no" +
                                         kPastTheLimit + "scanZelkPersonas      no\n",
                                 "warning record-unlisted: has a record file (flags 0x00000030) "
                                 "but no entry in the userinfo property: getUserFlags answers 0")},
        // Bytes that are no UTF-8 (0xff 0xfe) beside a valid sequence (an e with an acute): the
        // valid one shows as it is, the others in escapes that no text given literally yields, so
        // that JSON stays valid UTF-8 and a table carries no raw byte.
        {.name = "InvalidUtf8InAMountPoint",
         .make = writeInvalidUtf8MountPoint,
         .args = {"check"},
         .status = 1,
         .out = "error  storage-of-missing-user  77  mount point "
                "\"/mnt/user/77/\\377\\376\xc3\xa9\" is "
                "storage of user 77, who has neither a record file nor an entry in the userinfo "
                "property\n"},
        {.name = "InvalidUtf8InAMountPointAsJson",
         .make = writeInvalidUtf8MountPoint,
         .args = {"check", "--json"},
         .status = 1,
         .out = "[\n"
                "  {\"check\": \"storage-of-missing-user\", \"severity\": \"error\", \"user\": 77, "
                "\"message\": \"mount point \\\"/mnt/user/77/\\\\377\\\\376\xc3\xa9\\\" is storage "
                "of user 77, who has neither a record file nor an entry in the userinfo "
                "property\", "
                "\"path\": \"/mnt/user/77/\\udcff\\udcfe\xc3\xa9\"}\n"
                "]\n"},
        {.name = "InvalidUtf8InTheUserinfoPropertyAsJson",
         .make =
                 [](const Fixture& f) {
                     writeFile(f.root + "/properties",
                               "persist.sys.zelk.userinfo=0,19:10,48\xff\n");
                 },
         .args = {"user", "10", "--json"},
         .status = 0,
         .outHolds = {", \"userinfoEntry\": \"10,48\\udcff\", "},
         .outLines = 1},
        // A context from the command line: its category is the answer, escaped as every field.
        {.name = "TerminalEscapeInAContext",
         .make = [](const Fixture&) {},
         .args = {"call", "parse_mac", "u:o:c:s0:\x1b[2J\xff"},
         .status = 0,
         .out = "\\033[2J\\377\n"
                "u: \"u\"\n"
                "object: \"o\"\n"
                "context: \"c\"\n"
                "s: \"s0\"\n"
                "category: \"\\033[2J\\377\"\n"},
        {.name = "TerminalEscapeInAContextAsJson",
         .make = [](const Fixture&) {},
         .args = {"call", "--json", "parse_mac", "u:o:c:s0:\x1b[2J\xff"},
         .status = 0,
         .out = "{\"function\": \"parse_mac\", \"result\": \"\\u001b[2J\\udcff\", \"u\": \"u\", "
                "\"object\": \"o\", \"context\": \"c\", \"s\": \"s0\", "
                "\"category\": \"\\u001b[2J\\udcff\"}\n"},
        // The persona record file's state after an empty first line: the library reads on to it,
        // as check must; and without a state after it, check says so.
        {.name = "PersonaStateAfterAnEmptyFirstLine",
         .make =
                 [](const Fixture& f) {
                     writeFile(f.users + "/10/10.xml", "\n<persona personastate=\"ACTIVE\"/>\n");
                 },
         .args = {"check"},
         .status = 0},
        {.name = "NoPersonaStateAfterAnEmptyFirstLine",
         .make =
                 [](const Fixture& f) {
                     writeFile(f.users + "/10/10.xml", "\n<persona id=\"10\"/>\n");
                 },
         .args = {"check"},
         .status = 1,
         .out = "warning  persona-state-missing  10  the persona record file "
                "/data/system/users/10/10.xml holds no personastate= that the library can read: "
                "isPersonaSuperLocked answers -1\n"},
        // An entry of the wrong one of the two kinds that a snapshot holds.
        {.name = "DirectoryAsProperties",
         .make =
                 [](const Fixture& f) {
                     remove((f.root + "/properties").c_str());
                     must(mkdir((f.root + "/properties").c_str(), 0755) == 0, "mkdir");
                 },
         .err = "vestro: ROOT/properties: is a directory, not a regular file\n"},
        {.name = "RegularFileAsProc",
         .make =
                 [](const Fixture& f) {
                     std::filesystem::remove_all(f.root + "/proc");
                     writeFile(f.root + "/proc", "");
                 },
         .err = "vestro: ROOT/proc: is a regular file, not a directory\n"},
        {"OutOfDescriptors",
         [](const Fixture& f) { f.nest(30); },
         "",
         "vestro: */data/system/users/d*: Too many open files\n",
         {"--log", "users"},
         2,
         24},
        // Two findings for each of the personas past 10, 65535 of them: check's peak memory
        // (printed beside the case) stays within what the manual page states for the limit. Last:
        // a program started from this process counts this process's peak as its own, and reading
        // this answer back makes it larger than any other case's.
        {.name = "CheckAtThePersonaLimit",
         .make = [](const Fixture& f) { writePersonaList(f, 10, 65536); },
         .args = {"check"},
         .status = 1,
         .outHolds = {"error  record-missing          11     listed in the persona list but has no "
                      "record file /data/system/users/11.xml\n"
                      "error  persona-record-missing  11     no persona record file "
                      "/data/system/users/11/11.xml that the library can open: "
                      "isPersonaSuperLocked answers 0, so callers take it for super-locked\n",
                      "\nerror  record-missing          95     listed in the persona list but has "
                      "no record file /data/system/users/95.xml\n"
                      "error  record-missing          96     ",
                      "\nerror  record-missing          65545  listed in the persona list but has "
                      "no record file /data/system/users/65545.xml\n"
                      "error  persona-record-missing  65545  no persona record file "
                      "/data/system/users/65545/65545.xml that the library can open: "
                      "isPersonaSuperLocked answers 0, so callers take it for super-locked\n"},
         .outLines = 65535 + 65530},
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Why an unprivileged user cannot run the tool on a snapshot here, or "" where one can.
std::string unprivilegedUnavailable() {
    static const std::string reason = [] {
        if (geteuid() != 0) return std::string("the suite must start as root to drop to nobody");
        Fixture fixture;
        ToolRun run =
                runTool(Start{.args = {"--device", fixture.root, "users"}, .unprivileged = true});
        if (run.status == 0) return std::string();
        return "the tool as nobody: exit status " + std::to_string(run.status) + ": " + run.err;
    }();
    return reason;
}

// What a case's command writes in the fleet shape, on the snapshot at root: its table (the heading
// added) or its JSON records; for a refused snapshot its one row or record, with the reason that
// its one line on standard error gives. A held piece of a table is converted a row at a time, a
// last row that is cut keeping its cut.
struct FleetOutput {
    std::string out;
    std::vector<std::string> outHolds;
    size_t outLines = 0;
};

FleetOutput fleetOutput(const Case& c, const std::string& root, const std::string& err) {
    const std::string command = *std::find_if(
            c.args.begin(), c.args.end(), [](const auto& arg) { return !arg.starts_with("--"); });
    const bool json = std::find(c.args.begin(), c.args.end(), "--json") != c.args.end();
    struct Table {
        std::string heading;
        std::vector<size_t> widths;
        bool object;  // one JSON record a snapshot
    };
    const std::map<std::string, Table> kTables = {
            {"users",
             {"ID  FLAGS  ATTRIBUTES  KINDS  SUPER-LOCKED  EXT-SDCARD", kUsersWidths, false}},
            {"check", {kCheckHeading, kCheckWidths, false}},
            {"user", {kUserHeading, kUserWidths, true}},
            {"call", {kCallHeading, kCallWidths, true}},
    };
    const Table& table = kTables.at(command);
    FleetOutput fleet;
    if (c.status == 2) {
        const std::string why = err.substr(sizeof("vestro: ") - 1, err.size() - sizeof("vestro: "));
        fleet.out = json ? "[\n  " + refusedRecord(root, why) + "\n]\n"
                         : refusedRow(root, table.heading, why, table.widths);
        return fleet;
    }
    if (json) {
        fleet.out = onSnapshotJson(root, c.out);
        for (const std::string& held : c.outHolds) {
            fleet.outHolds.push_back(held.starts_with("{") ? recordStart(root) + held.substr(1)
                                                           : held);
        }
        fleet.outLines = c.outLines + (table.object ? 2 : 0);
        return fleet;
    }
    const bool headed = command == "users";
    fleet.out = onSnapshot(root, c.out, table.widths, headed ? "" : table.heading);
    for (const std::string& held : c.outHolds) {
        const size_t cut = held.find_last_of('\n') + 1;
        std::string rows = snapshotRows(root, held.substr(0, cut), table.widths);
        if (held.starts_with("\n")) rows = "\n" + rows;
        if (cut < held.size()) {
            const std::string last = snapshotRows(root, held.substr(cut) + "X\n", table.widths);
            rows += last.substr(0, last.size() - 2);
        }
        fleet.outHolds.push_back(rows);
    }
    fleet.outLines = c.outLines + 1;
    return fleet;
}

class HostileSnapshotTest : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(HostileSnapshotTest, IsRefusedInOneLineAndReachesNothingOfTheHost) {
    const auto& [c, unprivileged] = GetParam();
    if (unprivileged && !unprivilegedUnavailable().empty()) {
        GTEST_SKIP() << unprivilegedUnavailable();
    }
    Fixture fixture;
    ASSERT_FALSE(fixture.scratch.empty()) << "mkdtemp: " << strerror(errno);
    try {
        c.make(fixture);
    } catch (const CannotMake& e) {
        GTEST_SKIP() << "this case's entry cannot be made here: " << e.what();
    } catch (const std::logic_error& e) {
        FAIL() << e.what();
    }
    const auto before = digest(fixture.scratch);
    const auto mountsBefore = hostMounts();

    Start start{.args = {"--device", fixture.root},
                .unprivileged = unprivileged,
                .maxFiles = c.maxFiles,
                .binds = fixture.binds};
    start.args.insert(start.args.end(), c.args.begin(), c.args.end());
    const ToolRun run = runTool(start);
    printf("case %s%s: status %d, %.3f s, peak %ld KiB\n", c.name,
           unprivileged ? " (unprivileged)" : "", run.status, run.seconds, run.peakKiB);

    EXPECT_FALSE(run.hung) << "still running after " << kHang.count() << " s: killed";
    EXPECT_EQ(c.status, run.status);
    const std::string err = replaceAll(c.err.empty() ? c.errLike : c.err, "ROOT", fixture.root);
    const FleetOutput fleet = fleetOutput(c, fixture.root, err);
    if (!c.errLike.empty()) {
        EXPECT_EQ(0, fnmatch(fleet.out.c_str(), run.out.c_str(), 0)) << run.out;
    } else if (fleet.outHolds.empty()) {
        EXPECT_EQ(fleet.out, run.out);
    } else {
        for (const std::string& held : fleet.outHolds) {
            EXPECT_NE(std::string::npos, run.out.find(held)) << held << " is not in\n" << run.out;
        }
        EXPECT_EQ(fleet.outLines,
                  static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')))
                << run.out.substr(0, 4096);
    }
    if (c.errLike.empty()) {
        EXPECT_EQ(err, run.err);
    } else {
        EXPECT_EQ(0, fnmatch(c.errLike.c_str(), run.err.c_str(), 0)) << run.err;
    }
    for (const std::string& leak :
         {fixture.marker, std::string("12345678"), std::string("305419896")}) {
        EXPECT_EQ(std::string::npos, (run.out + run.err).find(leak)) << leak << " showed";
    }
    EXPECT_EQ(before, digest(fixture.scratch)) << "the snapshot or the secret changed";
    EXPECT_EQ(mountsBefore, hostMounts()) << "a mount was left behind";
    EXPECT_FALSE(run.processLeft) << "a process of the tool was left behind";
}

// The fixture as it is made is a good snapshot, answered as any: so each refusal above is for its
// one hostile entry.
class PlainSnapshotTest : public ::testing::TestWithParam<bool> {};

TEST_P(PlainSnapshotTest, IsAnsweredFromItsOwnFiles) {
    const bool unprivileged = GetParam();
    if (unprivileged && !unprivilegedUnavailable().empty()) {
        GTEST_SKIP() << unprivilegedUnavailable();
    }
    Fixture fixture;
    const auto before = digest(fixture.scratch);
    ToolRun run = runTool(
            Start{.args = {"--device", fixture.root, "users"}, .unprivileged = unprivileged});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(onSnapshot(fixture.root, kPlainUsers, kUsersWidths), run.out);
    EXPECT_EQ("", run.err);
    printf("case PlainSnapshot%s: status %d, %.3f s, peak %ld KiB\n",
           unprivileged ? " (unprivileged)" : "", run.status, run.seconds, run.peakKiB);
    // The library's mount table is the snapshot's.
    run = runTool(Start{.args = {"--device", fixture.root, "call", "isMountedPath", "/mnt/user/10"},
                        .unprivileged = unprivileged});
    EXPECT_EQ(onSnapshot(fixture.root, "1\n", kCallWidths, kCallHeading), run.out) << run.err;
    EXPECT_EQ(before, digest(fixture.scratch));
}

// A snapshot below a path longer than PATH_MAX is read by descriptor: as the working directory
// (--device .) and by that path itself.
TEST_P(PlainSnapshotTest, IsAnsweredBelowAPathLongerThanPathMax) {
    const bool unprivileged = GetParam();
    if (unprivileged && !unprivilegedUnavailable().empty()) {
        GTEST_SKIP() << unprivilegedUnavailable();
    }
    Fixture fixture;
    const std::string name(200, 'd');
    std::string longPath = fixture.scratch;
    std::vector<int> chain = {open(fixture.scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    while (longPath.size() <= PATH_MAX) {
        ASSERT_EQ(0, mkdirat(chain.back(), name.c_str(), 0755)) << strerror(errno);
        chain.push_back(openat(chain.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(chain.back(), 0) << strerror(errno);
        longPath += "/" + name;
    }
    ASSERT_EQ(0, renameat(AT_FDCWD, fixture.root.c_str(), chain.back(), "snap")) << strerror(errno);
    const int snap = openat(chain.back(), "snap", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    for (const Start& start :
         {Start{.args = {"--device", ".", "users"}, .unprivileged = unprivileged, .cwd = snap},
          Start{.args = {"--device", longPath + "/snap", "users"}, .unprivileged = unprivileged}}) {
        const ToolRun run = runTool(start);
        EXPECT_EQ(0, run.status) << start.args[1].substr(0, 40) << "...: " << run.err;
        EXPECT_EQ(onSnapshot(start.args[1], kPlainUsers, kUsersWidths), run.out);
        EXPECT_EQ("", run.err);
    }

    // Put back and taken down by descriptor, as nothing else reaches that deep.
    close(snap);
    renameat(chain.back(), "snap", AT_FDCWD, fixture.root.c_str());
    for (size_t i = chain.size() - 1; i > 0; --i) {
        close(chain[i]);
        unlinkat(chain[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    close(chain[0]);
}

// A snapshot into an existing empty DIR keeps DIR's owner and mode, whoever writes it: an
// unprivileged caller's is seen under other numbers inside the sandbox's user namespace.
TEST_P(PlainSnapshotTest, IntoAnEmptyDirectoryKeepsItsOwnerAndMode) {
    const bool unprivileged = GetParam();
    if (unprivileged && !unprivilegedUnavailable().empty()) {
        GTEST_SKIP() << unprivilegedUnavailable();
    }
    Fixture fixture;
    const uid_t owner = unprivileged ? 65534 : 1234;
    const std::string out = fixture.scratch + "/out";
    const std::string dir = out + "/empty";
    for (const std::string& made : {out, dir}) {
        ASSERT_EQ(0, mkdir(made.c_str(), 0700)) << strerror(errno);
        ASSERT_EQ(0, chown(made.c_str(), owner, owner)) << strerror(errno);
        ASSERT_EQ(0, chmod(made.c_str(), 0700)) << strerror(errno);
    }
    const ToolRun run = runTool(Start{.args = {"--device", fixture.root, "snapshot", dir},
                                      .unprivileged = unprivileged});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    struct stat st = {};
    ASSERT_EQ(0, stat(dir.c_str(), &st));
    EXPECT_EQ(owner, st.st_uid);
    EXPECT_EQ(owner, st.st_gid);
    EXPECT_EQ(0700u, st.st_mode & 07777);
    EXPECT_EQ(0, access((dir + "/data/system/users/10/10.xml").c_str(), F_OK));
}

// A snapshot's table chooses what umount_sub_dirs force-unmounts: the namespace shows nothing of
// the host's directories (/usr, /dev), so each attempt finds nothing there and nothing of the
// host's is unmounted.
TEST_P(PlainSnapshotTest, AForcedUnmountReachesNothingOfTheHost) {
    const bool unprivileged = GetParam();
    if (unprivileged && !unprivilegedUnavailable().empty()) {
        GTEST_SKIP() << unprivilegedUnavailable();
    }
    Fixture fixture;
    writeFile(fixture.root + "/proc/mounts", "tmpfs /usr tmpfs rw 0 0\nproc /dev proc rw 0 0\n");
    const auto before = digest(fixture.scratch);
    const auto mountsBefore = hostMounts();
    ToolRun run = runTool(
            Start{.args = {"--device", fixture.root, "--log", "call", "umount_sub_dirs", "/"},
                  .unprivileged = unprivileged});
    EXPECT_EQ(0, run.status) << run.err;
    // On a snapshot the log goes to standard error.
    EXPECT_EQ(onSnapshot(fixture.root, "-1\n", kCallWidths, kCallHeading), run.out);
    EXPECT_EQ(
            "log system info libvestro: \"umount_sub_dirs: unmounting [/dev]\\n\"\n"
            "log system error libvestro: \"umount_sub_dirs:  Error unmounting /dev : No such file "
            "or directory\\n\"\n"
            "log system info libvestro: \"umount_sub_dirs: unmounting [/usr]\\n\"\n"
            "log system error libvestro: \"umount_sub_dirs:  Error unmounting /usr : No such file "
            "or directory\\n\"\n",
            run.err);
    EXPECT_EQ(before, digest(fixture.scratch));
    EXPECT_EQ(mountsBefore, hostMounts());
}

// With too few descriptors, each open that the tool cannot make fails it in one line, to the very
// last: the copy's users directory, which an empty users tree never writes to. The tool is started
// with each limit from 3 on until it answers; the lines of the last limits that fail name, in turn,
// the snapshot's users directory and the copy's. (Below some limit the program is not even
// loaded.)
TEST(FewDescriptorsTest, AnEmptyUsersTreeFailsAtEachOpenUntilItAnswers) {
    SnapshotWriter scratch;
    ASSERT_TRUE(scratch.makeDirs({"snap/data/system/users"}));
    ASSERT_TRUE(scratch.write({{"snap/properties", ""}}));
    const std::string root = scratch.path("snap");
    const Args tool = toolCommand({"--device", root, "users", "--json"});
    std::vector<std::string> failures;
    ToolRun answered;
    for (int limit = 3; limit <= 64 && answered.status != 0; ++limit) {
        Args limited = {"-c", "ulimit -n \"$0\" && exec \"$@\"", std::to_string(limit)};
        limited.insert(limited.end(), tool.begin(), tool.end());
        const ToolRun run = runTool(Start{.args = limited, .program = "/bin/sh"});
        if (run.status == 0) {
            answered = run;
            break;
        }
        if (failures.empty() && run.status != 2) continue;
        EXPECT_EQ(2, run.status) << "at " << limit << ": " << run.err;
        if (failures.empty() || failures.back() != run.err) failures.push_back(run.err);
    }
    ASSERT_EQ(0, answered.status) << "no limit up to 64 let the tool answer";
    EXPECT_EQ("[]\n", answered.out);
    EXPECT_EQ("vestro: no user found\n", answered.err);
    ASSERT_LE(2u, failures.size());
    EXPECT_EQ((std::vector<std::string>{
                      "vestro: " + root + "/data/system/users: Too many open files\n",
                      "vestro: /data/system/users: Too many open files\n"}),
              std::vector<std::string>(failures.end() - 2, failures.end()));
}

INSTANTIATE_TEST_SUITE_P(Users, PlainSnapshotTest, ::testing::ValuesIn(unprivilegedToo()),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AsNobody" : "AsRoot";
                         });

INSTANTIATE_TEST_SUITE_P(Cases, HostileSnapshotTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(unprivilegedToo())),
                         [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AsNobody" : "AsRoot");
                         });

}  // namespace
