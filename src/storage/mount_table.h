#pragma once

#include <stddef.h>

#include <string_view>

namespace vestro {

inline constexpr char kProcMountsPath[] = "/proc/mounts";

// One item of a mount-table line: at most 255 bytes and its NUL.
inline constexpr size_t kItemSize = 256;
// isMountedPath reads the table in pieces of at most 1023 bytes.
inline constexpr size_t kMountLineSize = 1024;
// umount_sub_dirs records at most this many mount points a call.
inline constexpr int kMaxUnmounts = 64;

// The table, opened read-only; -1 with errno set when it cannot be.
int openMountTable();

// The table read a large block at a time and handed out in pieces, each cut by hand: the bytes up
// to and including the next newline, but never more than a given limit.
// The block is the caller's.
class MountTableReader {
public:
    // What the library reads with: the common table in one read, the largest in few.
    static constexpr size_t kBlockSize = 16 * 1024;
    // A limit of as much as the block holds.
    static constexpr size_t kWholeBlock = static_cast<size_t>(-1);

    struct Piece {
        std::string_view bytes;  // valid until the next call
        bool endsLine;           // it holds a newline, or the table ends after it
    };

    MountTableReader(int fd, char* block, size_t size) : fd_(fd), block_(block), size_(size) {}
    MountTableReader(const MountTableReader&) = delete;
    MountTableReader& operator=(const MountTableReader&) = delete;

    // Passes over the lines ahead, from where the reading stands, that do not hold text (1 to 255
    // bytes), reading on as needed. Stops where one may: in a line that holds it, or in one that
    // the block cannot hold whole. False at the end of the table.
    bool skipLinesWithout(std::string_view text);

    // The next piece, of at most limit bytes (at least 1; at most the block's size). False at the
    // end of the table and on a read error, which ends it too.
    bool next(size_t limit, Piece* piece);

private:
    bool fill();

    int fd_;
    char* block_;
    size_t size_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool atEnd_ = false;
};

// isMountedPath's reading (the block holds at least 1023 bytes): whether a piece of the table (at
// most 1023 bytes, its last byte dropped, up to any NUL) has path as its second item, each item cut
// at 255 bytes and the rest of an item read as the next one. A piece with fewer than two items
// compares the mount point an earlier piece left, or the empty text before any has left one.
bool tableHasMountPoint(MountTableReader& table, const char* path);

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

// umount_sub_dirs's reading, a line at a time: records the second item of each line (its first
// 255 bytes) that begins with prefix, byte for byte, until the table ends or the list is full. A
// line without a second item records nothing. A copy that cannot be made is logged, and its place
// stays empty.
void collectMountPoints(MountTableReader& table, const char* prefix, UnmountList* list);

}  // namespace vestro
