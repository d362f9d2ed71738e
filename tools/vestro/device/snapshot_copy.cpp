// SPDX-License-Identifier: Apache-2.0
#include "device/snapshot_copy.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "device/failure.h"
#include "output/printable.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

constexpr char kChanged[] = "changed while it was being read";

// Refuses the entry shown for what it is.
bool refuseEntry(std::string* why, const std::string& shown, const std::string& what) {
    return refuse(why, printable(shown) + ": " + what);
}

// Fails on the entry shown, with errno's text.
bool failEntry(std::string* why, const std::string& shown) {
    return fail(why, printable(shown));
}

const char* kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "a directory";
        case S_IFREG:
            return "a regular file";
        case S_IFLNK:
            return "a symbolic link";
        case S_IFIFO:
            return "a FIFO";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        default:
            return "an entry of unknown type";
    }
}

// A regular file with other hard links: one of them may lie outside the snapshot.
bool hasOtherNames(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink > 1;
}

bool refuseOtherNames(const struct stat& st, const std::string& shown, std::string* why) {
    return refuseEntry(why, shown,
                       "is a regular file with " + std::to_string(st.st_nlink) +
                               " hard links; a snapshot's files have no other names");
}

// The type of an entry that a directory listing gave, as a mode's type bits; 0 where it gave none.
mode_t listedMode(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return S_IFDIR;
        case DT_REG:
            return S_IFREG;
        case DT_LNK:
            return S_IFLNK;
        case DT_FIFO:
            return S_IFIFO;
        case DT_SOCK:
            return S_IFSOCK;
        case DT_CHR:
            return S_IFCHR;
        case DT_BLK:
            return S_IFBLK;
        default:
            return 0;
    }
}

bool isKind(mode_t mode, EntryKind kind) {
    switch (kind) {
        case EntryKind::kDirectory:
            return S_ISDIR(mode);
        case EntryKind::kFile:
            return S_ISREG(mode);
        case EntryKind::kEither:
            break;
    }
    return S_ISDIR(mode) || S_ISREG(mode);
}

std::string refusal(mode_t mode, EntryKind kind) {
    const std::string is = std::string("is ") + kindOf(mode);
    if (S_ISDIR(mode) || S_ISREG(mode)) {
        return is + (kind == EntryKind::kDirectory ? ", not a directory" : ", not a regular file");
    }
    return is + "; a snapshot holds only directories and regular files";
}

std::string mebibytes(uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

bool refuseTooLarge(const SnapshotEntry& file, std::string* why) {
    return refuseEntry(why, file.shown,
                       "is larger than " + mebibytes(kMaxSnapshotFileSize) +
                               ", the most a snapshot's file may hold");
}

// The bytes copied so far of the tree named shown.
struct TreeBytes {
    const std::string& shown;
    uint64_t copied = 0;
};

bool refuseTreeTooLarge(const TreeBytes& tree, std::string* why) {
    return refuseEntry(why, tree.shown, pastTreeSizeLimit(false));
}

// Hands the file's bytes to take a block at a time, never more than a snapshot's file may hold,
// nor, with tree, more than is left of its tree's limit. The size that fstat reported is checked
// first, but what counts is what the file yields as it is read: a file of /proc or /sys, of a FUSE
// file system or one still being written reports less than it holds.
template <typename Take>
bool streamFile(const SnapshotEntry& file, TreeBytes* tree, std::string* why, Take take) {
    if (file.st.st_size > kMaxSnapshotFileSize) return refuseTooLarge(file, why);
    if (tree != nullptr &&
        tree->copied + static_cast<uint64_t>(file.st.st_size) > kMaxSnapshotTreeSize) {
        return refuseTreeTooLarge(*tree, why);
    }
    char buffer[16 * 1024];
    off_t taken = 0;
    for (;;) {
        ssize_t n = TEMP_FAILURE_RETRY(read(file.fd.get(), buffer, sizeof(buffer)));
        if (n < 0) return failEntry(why, file.shown);
        if (n == 0) return true;
        taken += n;
        if (taken > kMaxSnapshotFileSize) return refuseTooLarge(file, why);
        if (tree != nullptr) {
            tree->copied += static_cast<uint64_t>(n);
            if (tree->copied > kMaxSnapshotTreeSize) return refuseTreeTooLarge(*tree, why);
        }
        if (!take(buffer, static_cast<size_t>(n), why)) return false;
    }
}

bool copyFile(const SnapshotEntry& file, int to, const std::string& copyShown, TreeBytes* tree,
              std::string* why) {
    return streamFile(file, tree, why,
                      [to, &copyShown](const char* data, size_t size, std::string* why) {
                          return writeAll(to, data, size) || failEntry(why, "write " + copyShown);
                      });
}

// A directory being copied: the snapshot's listing, the copy's directory, and the permission bits
// that the copy takes once it is filled (a directory without write permission cannot be filled).
struct Level {
    std::unique_ptr<DIR, int (*)(DIR*)> listing{nullptr, closedir};
    unique_fd copy;
    std::string shown;
    std::string copyShown;
    mode_t mode = 0;
    bool keepMode = false;
};

bool openLevel(SnapshotEntry&& from, unique_fd&& copy, const std::string& copyShown,
               std::vector<Level>* stack, std::string* why) {
    Level level;
    level.listing.reset(android::base::Fdopendir(std::move(from.fd)));
    if (!level.listing) return failEntry(why, from.shown);
    level.copy = std::move(copy);
    level.shown = std::move(from.shown);
    level.copyShown = copyShown;
    level.mode = from.st.st_mode;
    stack->push_back(std::move(level));
    return true;
}

}  // namespace

std::string pastEntriesLimit(bool toWrite) {
    return "holds more than " + std::to_string(kMaxSnapshotEntries) + " entries" +
           (toWrite ? " to write" : "") + ", the most a snapshot's tree may hold";
}

std::string pastTreeSizeLimit(bool toWrite) {
    return "holds more than " + mebibytes(kMaxSnapshotTreeSize) + " of files" +
           (toWrite ? " to write" : "") + ", the most a snapshot's tree may hold";
}

bool openSnapshotEntry(int dir, const char* name, EntryKind kind, const std::string& shown,
                       SnapshotEntry* entry, std::string* why, mode_t listedType) {
    // The look before the open: the type that the listing gave, or else the entry's own lstat.
    struct stat before = {};
    const bool looked = listedType == 0;
    if (looked && fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) != 0) {
        return failEntry(why, shown);
    }
    if (!looked) before.st_mode = listedType;
    if (!isKind(before.st_mode, kind)) {
        return refuseEntry(why, shown, refusal(before.st_mode, kind));
    }
    if (hasOtherNames(before)) return refuseOtherNames(before, shown, why);
    const int directory = S_ISDIR(before.st_mode) ? O_DIRECTORY : 0;
    entry->fd.reset(TEMP_FAILURE_RETRY(openat(
            dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | directory)));
    // Each of these says that what is there now is not what was looked at: a link (ELOOP), no
    // longer a directory, gone, or a socket (ENXIO). One cause, one message.
    if (!entry->fd.ok() &&
        (errno == ELOOP || errno == ENOTDIR || errno == ENOENT || errno == ENXIO)) {
        return refuseEntry(why, shown, kChanged);
    }
    if (!entry->fd.ok()) {
        // A file with other names is refused for them, whether or not it could be opened.
        const int error = errno;
        if (!looked && fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) == 0 &&
            hasOtherNames(before)) {
            return refuseOtherNames(before, shown, why);
        }
        errno = error;
        return failEntry(why, shown);
    }
    if (fstat(entry->fd.get(), &entry->st) != 0) return failEntry(why, shown);
    // What was opened must be what was looked at, not something put in its place meanwhile.
    if ((entry->st.st_mode & S_IFMT) != (before.st_mode & S_IFMT) ||
        (looked && (entry->st.st_dev != before.st_dev || entry->st.st_ino != before.st_ino))) {
        return refuseEntry(why, shown, kChanged);
    }
    if (hasOtherNames(entry->st)) return refuseOtherNames(entry->st, shown, why);
    entry->shown = shown;
    return true;
}

bool readSnapshotFile(const SnapshotEntry& file, std::string* text, std::string* why) {
    text->clear();
    return streamFile(file, nullptr, why, [text](const char* data, size_t size, std::string*) {
        text->append(data, size);
        return true;
    });
}

bool copySnapshotFile(const SnapshotEntry& file, int to, const std::string& copyShown,
                      std::string* why) {
    return copyFile(file, to, copyShown, nullptr, why);
}

bool copySnapshotTree(const SnapshotEntry& from, int to, const std::string& copyShown,
                      std::string* why) {
    std::vector<Level> stack;
    {
        SnapshotEntry top;
        top.fd.reset(TEMP_FAILURE_RETRY(fcntl(from.fd.get(), F_DUPFD_CLOEXEC, 0)));
        if (!top.fd.ok()) return failEntry(why, from.shown);
        unique_fd copy(TEMP_FAILURE_RETRY(fcntl(to, F_DUPFD_CLOEXEC, 0)));
        if (!copy.ok()) return failEntry(why, copyShown);
        top.st = from.st;
        top.shown = from.shown;
        if (!openLevel(std::move(top), std::move(copy), copyShown, &stack, why)) return false;
    }
    size_t entries = 0;
    TreeBytes bytes{from.shown};
    while (!stack.empty()) {
        Level& level = stack.back();
        errno = 0;
        const dirent* found = readdir(level.listing.get());
        if (found == nullptr) {
            if (errno != 0) return failEntry(why, level.shown);
            if (level.keepMode && fchmod(level.copy.get(), level.mode & 07777) != 0) {
                return failEntry(why, "chmod " + level.copyShown);
            }
            stack.pop_back();
            continue;
        }
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        const std::string shown = level.shown + "/" + name;
        const std::string copyShownHere = level.copyShown + "/" + name;
        if (++entries > kMaxSnapshotEntries) {
            return refuseEntry(why, from.shown, pastEntriesLimit(false));
        }
        SnapshotEntry entry;
        if (!openSnapshotEntry(dirfd(level.listing.get()), name.c_str(), EntryKind::kEither, shown,
                               &entry, why, listedMode(found->d_type))) {
            return false;
        }
        if (S_ISDIR(entry.st.st_mode)) {
            if (stack.size() >= kMaxSnapshotDepth) {
                return refuseEntry(
                        why, shown,
                        "lies more than " + std::to_string(kMaxSnapshotDepth) +
                                " directories deep, deeper than a snapshot's tree may go");
            }
            if (mkdirat(level.copy.get(), name.c_str(), 0700) != 0) {
                return failEntry(why, "mkdir " + copyShownHere);
            }
            unique_fd copy(
                    TEMP_FAILURE_RETRY(openat(level.copy.get(), name.c_str(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
            if (!copy.ok()) return failEntry(why, "open " + copyShownHere);
            // level is not used after this: the stack may move it.
            if (!openLevel(std::move(entry), std::move(copy), copyShownHere, &stack, why)) {
                return false;
            }
            stack.back().keepMode = true;
            continue;
        }
        if (entry.st.st_size > kMaxSnapshotFileSize) return refuseTooLarge(entry, why);
        // Made with its mode at once: the descriptor writes whatever the mode allows.
        unique_fd copy(TEMP_FAILURE_RETRY(openat(
                level.copy.get(), name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.st.st_mode & 07777)));
        if (!copy.ok()) return failEntry(why, "create " + copyShownHere);
        if (!copyFile(entry, copy.get(), copyShownHere, &bytes, why)) return false;
    }
    return true;
}

}  // namespace vestro::tool
