#pragma once

#include <stddef.h>
#include <stdio.h>

namespace vestro {

inline constexpr char kProcMountsPath[] = "/proc/mounts";

// One item of a mount-table line: at most 255 bytes and its NUL. The scan formats say 255.
inline constexpr size_t kItemSize = 256;
// isMountedPath reads the table in pieces of at most 1023 bytes.
inline constexpr size_t kMountLineSize = 1024;
// umount_sub_dirs records at most this many mount points a call.
inline constexpr int kMaxUnmounts = 64;

// Whether a line of the table has exactly path as its mount point. Reads from where the stream
// stands; the stream stays open.
bool mountTableHas(FILE* table, const char* path);

// The mount points of one umount_sub_dirs call, in table order, as copies that die with the list.
class UnmountList {
public:
    UnmountList() = default;
    UnmountList(const UnmountList&) = delete;
    UnmountList& operator=(const UnmountList&) = delete;
    ~UnmountList();

    int size() const { return size_; }
    bool full() const { return size_ == kMaxUnmounts; }
    // The copy of the i-th mount point recorded; null where no copy could be made.
    const char* at(int i) const { return entries_[i]; }

    // Records a copy of mountPoint in the next place, which it takes even when the copy fails
    // (false, errno set). The list must not be full.
    bool add(const char* mountPoint);

private:
    char* entries_[kMaxUnmounts] = {};
    int size_ = 0;
};

// Records the mount points of table that begin with prefix, byte for byte, until the table ends or
// the list is full. A copy that cannot be made is logged, and its place stays empty.
void collectMountPoints(FILE* table, const char* prefix, UnmountList* list);

}  // namespace vestro
