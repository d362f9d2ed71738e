// SPDX-License-Identifier: Apache-2.0
#include "storage/mount_table.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "base/bytes.h"
#include "base/read_block.h"
#include "base/text_search.h"

namespace vestro {
namespace {

size_t blanksAt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

// The length of the item at the start of text: up to the first blank or, where nulEnds, NUL. Only
// a byte below 0x21 can end it, and items hold none as a rule: those are searched for, with one
// compare a step. Where one is no end after all (a byte of a hostile table or a snapshot's, a run
// of NULs), the rest is searched for the end itself, at once: one search a byte would cost some 15
// times more.
template <bool nulEnds>
[[gnu::always_inline]] inline size_t itemAt(std::string_view text) {
    const size_t below = firstByteBelow(text, 0x21);
    if (below == text.size() || isBlank(text[below]) || (nulEnds && text[below] == '\0')) {
        return below;
    }
    return below + 1 + firstBlank<nulEnds>(text.substr(below + 1));
}

constexpr size_t kLongestItem = kItemSize - 1;

// The two readings of a line's items, which differ in three rules.
// isMountedPath's: each piece of at most 1023 bytes is a text of its own, which ends at a NUL and
// loses its last byte (the newline of a whole line), and whose first item is cut at 255 bytes, its
// rest read as the next item.
struct PieceReading {
    static constexpr bool kNulEndsText = true;
    static constexpr bool kCutsFirstItem = true;
    static constexpr bool kDropsLastByte = true;
};
// umount_sub_dirs's: a line is read whole, its first item whole, and a NUL is a byte of an item.
struct LineReading {
    static constexpr bool kNulEndsText = false;
    static constexpr bool kCutsFirstItem = false;
    static constexpr bool kDropsLastByte = false;
};

template <typename Reading>
bool textEndsAt(std::string_view text, size_t at) {
    return at == text.size() || (Reading::kNulEndsText && text[at] == '\0');
}

// Where the second item of a text that one piece holds whole begins under a reading's rules, past
// the blanks that follow the first item; npos where the text holds fewer than two items.
template <typename Reading>
[[gnu::always_inline]] inline size_t secondItemStart(std::string_view text) {
    size_t at = blanksAt(text);
    if (textEndsAt<Reading>(text, at)) return std::string_view::npos;
    const std::string_view first = text.substr(at);
    at += itemAt<Reading::kNulEndsText>(Reading::kCutsFirstItem ? first.substr(0, kLongestItem)
                                                                : first);
    at += blanksAt(text.substr(at));
    if (textEndsAt<Reading>(text, at)) return std::string_view::npos;
    return at;
}

// The length of the second item that begins at in text: its first 255 bytes, less the text's
// last byte where the reading drops it and the text ends with the item. Its bytes are compared
// before its end is looked for, so that a line's item is scanned to its end only where it matches.
template <typename Reading>
size_t secondItemLength(std::string_view text, size_t at) {
    // One byte more than is kept: an item that goes on past it loses nothing.
    const size_t run = itemAt<Reading::kNulEndsText>(text.substr(at, kItemSize));
    const size_t length = std::min(run, kLongestItem);
    const bool dropped =
            Reading::kDropsLastByte && run <= kLongestItem && textEndsAt<Reading>(text, at + run);
    return dropped ? length - 1 : length;
}

// umount_sub_dirs's reading of the table, fed piece by piece: the second items that begin with a
// prefix. A line that one piece holds whole is read where it stands, and only of a line that the
// block's end cuts are the first 255 bytes of its second item kept here.
class LineItems {
public:
    explicit LineItems(std::string_view prefix) : prefix_(prefix) {}

    // Reads on through the next piece of a line, which ends with it where endsLine. True once the
    // line has ended with a second item that begins with the prefix, then in *item, valid until
    // the next piece.
    bool feed(std::string_view piece, bool endsLine, std::string_view* item) {
        if (!inLine_ && endsLine) {
            const size_t at = secondItemStart<LineReading>(piece);
            if (at == std::string_view::npos || !piece.substr(at).starts_with(prefix_)) {
                return false;
            }
            *item = piece.substr(at, secondItemLength<LineReading>(piece, at));
            return item->size() >= prefix_.size();
        }
        // Only the line's own reading is streamed: none of its rules looks back or ahead.
        static_assert(!LineReading::kNulEndsText && !LineReading::kCutsFirstItem &&
                      !LineReading::kDropsLastByte);
        inLine_ = true;
        while (!piece.empty() && stage_ != Stage::kRest) {
            const bool inBlanks = stage_ == Stage::kBeforeFirst || stage_ == Stage::kBeforeSecond;
            const size_t length =
                    inBlanks ? blanksAt(piece) : itemAt<LineReading::kNulEndsText>(piece);
            if (stage_ == Stage::kSecond) {
                const size_t kept = std::min(length, kLongestItem - length_);
                memcpy(item_ + length_, piece.data(), kept);
                length_ += kept;
            }
            piece.remove_prefix(length);
            if (!piece.empty()) stage_ = static_cast<Stage>(static_cast<int>(stage_) + 1);
        }
        if (!endsLine) return false;
        const bool found = stage_ >= Stage::kSecond;
        *item = {item_, length_};
        inLine_ = false;
        stage_ = Stage::kBeforeFirst;
        length_ = 0;
        return found && item->starts_with(prefix_);
    }

    // The item with a NUL after it, in this object's own field.
    const char* terminated(std::string_view item) {
        if (item.data() != item_) memcpy(item_, item.data(), item.size());
        item_[item.size()] = '\0';
        return item_;
    }

private:
    enum class Stage { kBeforeFirst, kFirst, kBeforeSecond, kSecond, kRest };

    bool inLine_ = false;  // a piece of the line has been fed
    std::string_view prefix_;
    Stage stage_ = Stage::kBeforeFirst;
    size_t length_ = 0;
    char item_[kItemSize];
};

}  // namespace

int openMountTable() {
    return TEMP_FAILURE_RETRY(open(kProcMountsPath, O_RDONLY | O_CLOEXEC));
}

bool MountTableReader::next(size_t limit, Piece* piece) {
    limit = std::min(limit, size_);
    for (;;) {
        const char* start = block_ + begin_;
        const size_t available = end_ - begin_;
        const size_t window = std::min(available, limit);
        if (searched_ < window) {
            if (const void* newline = memchr(start + searched_, '\n', window - searched_)) {
                const size_t length =
                        static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
                begin_ += length;
                searched_ = 0;
                *piece = {{start, length}, true};
                return true;
            }
            searched_ = window;
        }
        if (window == limit || (atEnd_ && window > 0)) {
            begin_ += window;
            searched_ = 0;
            *piece = {{start, window}, atEnd_ && window == available};
            return true;
        }
        if (atEnd_) return false;
        fill();
    }
}

bool MountTableReader::nextInBlock(Piece* piece) {
    for (;;) {
        const char* start = block_ + begin_;
        const size_t available = end_ - begin_;
        if (available > 0) {
            const void* newline = memchr(start, '\n', available);
            const size_t length =
                    newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1
                            : available;
            begin_ += length;
            *piece = {{start, length}, newline != nullptr};
            return true;
        }
        if (atEnd_) return false;
        fill();
    }
}

void MountTableReader::fill() {
    const ssize_t n = refillBlock(fd_, block_, size_, &begin_, &end_);
    if (n < 0) {
        begin_ = end_ = searched_ = 0;
        failed_ = true;
    }
    if (n <= 0) atEnd_ = true;
}

bool tableHasMountPoint(MountTableReader& table, const char* path) {
    const std::string_view wanted(path);
    MountTableReader::Piece piece;
    if (wanted.empty()) {
        // The mount-point field holds the empty text until a piece fills it: only a piece that
        // comes first and holds fewer than two items finds it so.
        if (!table.next(kMountLineSize - 1, &piece)) return false;
        const size_t at = secondItemStart<PieceReading>(piece.bytes);
        return at == std::string_view::npos || secondItemLength<PieceReading>(piece.bytes, at) == 0;
    }
    // No item is longer than 255 bytes or holds a blank.
    if (wanted.size() > kLongestItem) return false;
    for (char c : wanted) {
        if (isBlank(c)) return false;
    }
    // The mount point that a piece with fewer items leaves in the field is an earlier one's, which
    // did not match. No NUL in wanted: the text cannot end among bytes equal to it.
    while (table.next(kMountLineSize - 1, &piece)) {
        const size_t at = secondItemStart<PieceReading>(piece.bytes);
        if (at == std::string_view::npos || piece.bytes.substr(at, wanted.size()) != wanted) {
            continue;
        }
        if (secondItemLength<PieceReading>(piece.bytes, at) == wanted.size()) return true;
    }
    return false;
}

UnmountList::~UnmountList() {
    for (int i = 0; i < size_; ++i) free(entries_[i]);
}

void UnmountList::add(const char* mountPoint) {
    char* copy = strdup(mountPoint);
    if (copy == nullptr) copyError_ = errno;
    entries_[size_++] = copy;
}

void collectMountPoints(MountTableReader& table, const char* prefix, UnmountList* list) {
    // A mount point longer than 255 bytes is recorded cut, and no cut one begins with a longer
    // prefix. The prefix holds no NUL, so an item that begins with it has none before the
    // prefix's end: the test is the C strings' own.
    LineItems items(prefix);
    if (strlen(prefix) > kLongestItem) return;
    const auto record = [&](std::string_view mountPoint) {
        list->add(items.terminated(mountPoint));
    };
    MountTableReader::Piece piece;
    std::string_view mountPoint;
    bool inLine = false;
    while (!list->full() && table.nextInBlock(&piece)) {
        inLine = !piece.endsLine;
        if (items.feed(piece.bytes, piece.endsLine, &mountPoint)) record(mountPoint);
    }
    // A last line without its newline, whose end the block did not show; but not one that a read
    // error cut, whose mount point may be cut too.
    if (inLine && !list->full() && !table.failed() && items.feed({}, true, &mountPoint)) {
        record(mountPoint);
    }
}

}  // namespace vestro
