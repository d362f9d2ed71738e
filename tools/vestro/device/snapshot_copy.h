// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <string>

#include <android-base/unique_fd.h>

namespace vestro::tool {

// What a snapshot may hold, far above what any device's users directory holds: a snapshot that
// holds more is refused, so that it can exhaust neither the tool's memory nor the host's.
inline constexpr off_t kMaxSnapshotFileSize = 4 << 20;      // one file
inline constexpr uint64_t kMaxSnapshotTreeSize = 64 << 20;  // what a tree's files yield together
inline constexpr size_t kMaxSnapshotEntries = 10000;        // the entries of a tree
inline constexpr size_t kMaxSnapshotDepth = 32;             // directories, one inside the next

// What follows a tree's name where it passes the limit of its entries or of its files' bytes:
// what it holds (toWrite: holds to write) and the limit.
std::string pastEntriesLimit(bool toWrite);
std::string pastTreeSizeLimit(bool toWrite);

// The kinds of entry that a snapshot is made of: a real pull holds nothing else.
enum class EntryKind { kDirectory, kFile, kEither };

// One entry of a snapshot, opened without following a link and without blocking, and checked to
// be what was asked for. `shown` is its path as messages give it.
struct SnapshotEntry {
    android::base::unique_fd fd;
    struct stat st = {};
    std::string shown;
};

// Opens the entry name of the directory dir. A symbolic link, FIFO, socket or device node, a file
// with other hard links (one of them may lie outside the snapshot), or an entry of another kind
// than asked for is refused: returns false with one line that names the entry and says what it
// is, and errno 0. A failure of the system's says so in why and leaves errno set (ENOENT for a
// missing entry). The entry is looked at before it is opened, so that nothing else is opened:
// listedType, where not 0, is its type (S_IFDIR, S_IFREG, ...) as dir's listing gave it, and
// stands for that look. What is opened must be of the type looked at.
bool openSnapshotEntry(int dir, const char* name, EntryKind kind, const std::string& shown,
                       SnapshotEntry* entry, std::string* why, mode_t listedType = 0);

// Reads a file of the snapshot whole, refusing one that yields more than kMaxSnapshotFileSize
// bytes, whatever size it reports.
bool readSnapshotFile(const SnapshotEntry& file, std::string* text, std::string* why);

// Copies a file of the snapshot to the descriptor to, a block at a time; copyShown names to.
bool copySnapshotFile(const SnapshotEntry& file, int to, const std::string& copyShown,
                      std::string* why);

// Copies what the snapshot's directory from holds into the empty directory to: directories and
// regular files only, with their permission bits (a file's less the process's umask, which the
// snapshot's namespace clears), refusing anything else and a tree of more than the limits above.
// The walk keeps a directory stream a level, never recursing.
bool copySnapshotTree(const SnapshotEntry& from, int to, const std::string& copyShown,
                      std::string* why);

}  // namespace vestro::tool
