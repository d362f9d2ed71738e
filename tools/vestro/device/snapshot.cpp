// SPDX-License-Identifier: Apache-2.0
#include "device/snapshot.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#if !defined(__ANDROID__)
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vestro_host/properties.h>

#include <vector>

#include "device/device.h"
#include "device/failure.h"
#include "device/properties_file.h"
#include "device/snapshot_copy.h"
#include "output/printable.h"
#include "sandbox.h"
#endif

namespace vestro::tool {

android::base::unique_fd openGiven(const std::string& dir) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    android::base::unique_fd opened(TEMP_FAILURE_RETRY(open(dir.c_str(), kFlags)));
    if (opened.ok() || errno != ENAMETOOLONG) return opened;
    opened.reset(TEMP_FAILURE_RETRY(open(dir.starts_with('/') ? "/" : ".", kFlags)));
    for (size_t start = 0; start < dir.size() && opened.ok();) {
        const size_t end = std::min(dir.find('/', start), dir.size());
        const std::string name = dir.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        opened.reset(TEMP_FAILURE_RETRY(openat(opened.get(), name.c_str(), kFlags)));
    }
    return opened;
}

#if defined(__ANDROID__)

// On the device the library reads the live system; a snapshot is for a host.
bool enterSnapshot(const std::string&, std::string* why, ShownSnapshot*, std::string_view) {
    *why = "--device shows a snapshot on a Linux host; on the device, leave it out";
    return false;
}

#else

namespace {

using android::base::unique_fd;

// The flags that a read-only remount must keep: the kernel refuses to drop them from a mount that
// a user namespace was given.
constexpr unsigned long kKeptFlags = MS_NOSUID | MS_NODEV;

bool makeReadOnly(const char* path, unsigned long extra, std::string* why) {
    if (mount(nullptr, path, nullptr, MS_REMOUNT | MS_RDONLY | kKeptFlags | extra, nullptr) != 0) {
        return fail(why, std::string("make ") + path + " read-only");
    }
    return true;
}

// What the snapshot holds, opened and checked while the host's paths are in view.
struct Snapshot {
    SnapshotEntry users;
    std::vector<Property> properties;
    std::string propertiesShown;
    SnapshotEntry mounts;  // closed where the snapshot has no mount table
};

// Opens the path of directories below root, each without following a link.
bool openPath(int root, const std::string& rootShown, const std::vector<const char*>& names,
              SnapshotEntry* entry, std::string* why) {
    int dir = root;
    std::string shown = rootShown;
    for (const char* name : names) {
        shown += std::string("/") + name;
        SnapshotEntry next;
        if (!openSnapshotEntry(dir, name, EntryKind::kDirectory, shown, &next, why)) return false;
        *entry = std::move(next);
        dir = entry->fd.get();
    }
    return true;
}

// named: the snapshot as messages name it, with the option that gave it.
bool openSnapshot(const std::string& rootShown, const std::string& named, int root,
                  Snapshot* snapshot, std::string* why) {
    if (!openPath(root, rootShown, {"data", "system", "users"}, &snapshot->users, why)) {
        if (errno == ENOENT) {
            *why = named +
                   " is no device snapshot: no directory data/system/users: " + strerror(ENOENT);
        }
        return false;
    }

    snapshot->propertiesShown = rootShown + "/properties";
    SnapshotEntry propertiesFile;
    std::string text;
    if (!openSnapshotEntry(root, "properties", EntryKind::kFile, snapshot->propertiesShown,
                           &propertiesFile, why)) {
        if (errno == ENOENT) *why = named + " is no device snapshot: " + *why;
        return false;
    }
    if (!readSnapshotFile(propertiesFile, &text, why)) return false;
    if (!parseProperties(text, &snapshot->properties, why)) {
        *why = printable(snapshot->propertiesShown) + ": " + *why;
        return false;
    }
    for (const Property& property : snapshot->properties) {
        if (!keptInSnapshot(property.key)) continue;
        const std::string refusal = lineBreakRefusal(property.key, property.value);
        if (!refusal.empty()) {
            *why = printable(snapshot->propertiesShown) + ": " + refusal;
            return false;
        }
    }

    // The mount table is optional: a missing proc or proc/mounts is no error, anything else is.
    SnapshotEntry proc;
    if (!openPath(root, rootShown, {"proc"}, &proc, why) ||
        !openSnapshotEntry(proc.fd.get(), "mounts", EntryKind::kFile, proc.shown + "/mounts",
                           &snapshot->mounts, why)) {
        return errno == ENOENT;
    }
    return true;
}

// The fresh root holds no more than the limits let through, should a file yield more than the
// copy counts: the users tree's bytes and a partly filled last page for each of its files, and the
// mount table with its last page; an inode for each entry of the tree, one for each directory
// that holds it (the root, /data, /data/system and the users directory), and two for /proc and
// its table.
std::string rootBounds() {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return "size=" +
           std::to_string(kMaxSnapshotTreeSize + kMaxSnapshotEntries * page + kMaxSnapshotFileSize +
                          page) +
           ",nr_inodes=" + std::to_string(kMaxSnapshotEntries + 6);
}

// Where the copy of the snapshot's mount table is made in a root that holds the kernel's /proc:
// it is bound over the process's mounts file, where /proc/mounts leads. It stays: a file unlinked
// while still in use would keep the root from becoming read-only.
constexpr char kMountsCopy[] = "/.snapshot-mounts";
constexpr char kProcessMountsFile[] = "/proc/self/mounts";

// A read-only copy of the snapshot's mount table at /proc/mounts, an empty table where the
// snapshot has none (what was mounted on the device is then unknown, and the host's mounts are not
// the device's).
bool showMounts(const Snapshot& snapshot, std::string* why) {
    const bool bound = sandbox::kEmptyRootHoldsProc;
    const char* path = bound ? kMountsCopy : kMountsFile;
    if (!bound && mkdir("/proc", 0755) != 0) return fail(why, "mkdir /proc");
    unique_fd table(TEMP_FAILURE_RETRY(
            open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444)));
    if (!table.ok()) return fail(why, std::string("create ") + path);
    if (snapshot.mounts.fd.ok() && !copySnapshotFile(snapshot.mounts, table.get(), path, why)) {
        return false;
    }
    if (!bound) return true;
    if (mount(kMountsCopy, kProcessMountsFile, nullptr, MS_BIND, nullptr) != 0) {
        return fail(why, std::string("bind ") + kMountsCopy + " over " + kProcessMountsFile);
    }
    return makeReadOnly(kProcessMountsFile, MS_BIND, why);
}

// Fills the empty root: a copy of the snapshot's users tree at the users directory and of its
// mount table at /proc/mounts. Then the whole root is made read-only.
bool showSnapshot(const Snapshot& snapshot, std::string* why) {
    // The directories and the table get exactly the modes given here.
    umask(0);
    for (const char* dir : {"/data", "/data/system", kUsersDir}) {
        if (mkdir(dir, 0755) != 0) return fail(why, std::string("mkdir ") + dir);
    }
    unique_fd users(TEMP_FAILURE_RETRY(open(kUsersDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!users.ok()) return fail(why, std::string("open ") + kUsersDir);
    // showMounts closes the table it wrote: a file open for writing keeps a file system from
    // becoming read-only.
    return copySnapshotTree(snapshot.users, users.get(), kUsersDir, why) &&
           showMounts(snapshot, why) && makeReadOnly("/", 0, why);
}

// The build identity that the properties give, those set, in kIdentityProperties' order. A "ro."
// property keeps its first value, as on a device.
std::vector<Property> identityOf(const std::vector<Property>& properties) {
    std::vector<Property> identity;
    for (const char* key : kIdentityProperties) {
        const auto given =
                std::find_if(properties.begin(), properties.end(), [key](const Property& property) {
                    return property.key == key && !property.value.empty();
                });
        if (given != properties.end()) identity.push_back(*given);
    }
    return identity;
}

}  // namespace

bool enterSnapshot(const std::string& dir, std::string* why, ShownSnapshot* shown,
                   std::string_view option) {
    // Messages name the snapshot as the caller typed it, with the option that gave it, and its
    // entries from there ("snap/properties"); it is opened by its full path where it has one of
    // at most PATH_MAX bytes.
    const std::string named = std::string(option) + " " + quoted(dir);
    std::string rootShown = dir;
    while (rootShown.size() > 1 && rootShown.back() == '/') rootShown.pop_back();
    char resolved[PATH_MAX];
    const bool hasFullPath = realpath(dir.c_str(), resolved) != nullptr;
    if (!hasFullPath && errno != ENAMETOOLONG) return fail(why, named);
    unique_fd root = openGiven(hasFullPath ? resolved : dir);
    if (!root.ok()) return fail(why, named);
    Snapshot snapshot;
    if (!openSnapshot(rootShown, named, root.get(), &snapshot, why)) return false;

    std::string reason;
    if (!sandbox::enterEmptyRoot(rootBounds(), &reason)) {
        *why = "--device needs a private mount namespace, which this process may not have (" +
               reason + ")";
        return false;
    }
    if (!showSnapshot(snapshot, why)) return false;
    if (shown != nullptr) {
        shown->mountTable = snapshot.mounts.fd.ok();
        shown->identity = identityOf(snapshot.properties);
    }

    for (const Property& property : snapshot.properties) {
        // A key or value with a NUL byte in it is none that a device's property service holds.
        const bool whole = property.key.find('\0') == std::string::npos &&
                           property.value.find('\0') == std::string::npos;
        if (!whole ||
            vestro_host_property_load(property.key.c_str(), property.value.c_str()) != 0) {
            *why = snapshot.propertiesShown + ": cannot set " + printable(property.key);
            return false;
        }
    }
    return true;
}

#endif

}  // namespace vestro::tool
