// SPDX-License-Identifier: Apache-2.0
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

// The table read a block at a time and handed out in pieces, each cut by hand: the bytes up to
// and including the next newline, but never more than a given limit, or never past the block's
// end. Each byte of the table is searched for a newline once and moved at most once, whatever the
// lengths of its lines. The block is the caller's.
class MountTableReader {
public:
    // A page: the kernel hands its table out a page a read, whatever the reader asks for.
    static constexpr size_t kBlockSize = 4096;

    struct Piece {
        std::string_view bytes;  // valid until the next call
        bool endsLine;           // it holds a newline, or the table ends after it
    };

    MountTableReader(int fd, char* block, size_t size) : fd_(fd), block_(block), size_(size) {}
    MountTableReader(const MountTableReader&) = delete;
    MountTableReader& operator=(const MountTableReader&) = delete;

    // The next piece, of at most limit bytes (at least 1; at most the block's size), fewer only
    // where a newline or the end of the table comes first: where the block ends within it, what
    // the block holds of it moves to the block's front. False at the end of the table and on a
    // read error, which ends it too: a piece that the error cut short is not handed out.
    bool next(size_t limit, Piece* piece);

    // The next piece of a line as the block holds it: up to and including the next newline, or
    // to the block's end, which then does not end the line (nor does the table's end, found only
    // at the next call). Nothing is moved, and each read fills the block from its front. False at
    // the end of the table and on a read error.
    bool nextInBlock(Piece* piece);

    // Whether the table ended on a read error rather than at its end.
    bool failed() const { return failed_; }

private:
    void fill();

    int fd_;
    char* block_;
    size_t size_;
    size_t begin_ = 0;
    size_t end_ = 0;
    // How many bytes from begin_ on are known to hold no newline.
    size_t searched_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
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
    // The error number of the last copy that could not be made.
    int copyError() const { return copyError_; }

    // Records a copy of mountPoint in the next place, which it takes even when the copy fails.
    // The list must not be full.
    void add(const char* mountPoint);

private:
    char* entries_[kMaxUnmounts] = {};
    int size_ = 0;
    int copyError_ = 0;
};

// umount_sub_dirs's reading, a line at a time: records the second item of each line (its first
// 255 bytes) that begins with prefix, byte for byte, until the table ends or the list is full. A
// line without a second item records nothing, and neither does a line that a read error cuts. A
// copy that cannot be made leaves its place empty; it logs nothing, as the table's block is still
// on the stack.
void collectMountPoints(MountTableReader& table, const char* prefix, UnmountList* list);

}  // namespace vestro
