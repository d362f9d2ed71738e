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
#include "base/error_text.h"
#include "base/read_block.h"
#include "base/text_search.h"
#include "platform/log.h"

namespace vestro {
namespace {

size_t blanksAt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

// The length of the item at the start of text: up to the first blank or, where nulEnds, NUL. Only
// a byte below 0x21 can end it, and items hold none as a rule: those are searched for.
template <bool nulEnds>
[[gnu::always_inline]] inline size_t itemAt(std::string_view text) {
    size_t i = 0;
    while ((i += firstByteBelow(text.substr(i), 0x21)) < text.size()) {
        if (isBlank(text[i]) || (nulEnds && text[i] == '\0')) return i;
        ++i;
    }
    return text.size();
}

constexpr size_t kLongestItem = kItemSize - 1;

// The second item of one piece as isMountedPath reads it: the piece's text ends at a NUL, or at
// the piece's end, and loses its last byte (the newline of a whole line); an item longer than 255
// bytes goes on as the next item. False when the text holds fewer than two items.
bool secondItemOfPiece(std::string_view piece, std::string_view* item) {
    const auto textEndsAt = [&](size_t at) { return at == piece.size() || piece[at] == '\0'; };
    size_t at = blanksAt(piece);
    if (textEndsAt(at)) return false;
    // An item is looked at no further than its first 255 bytes, and one more for the second.
    at += itemAt<true>(piece.substr(at, kLongestItem));
    at += blanksAt(piece.substr(at));
    if (textEndsAt(at)) return false;
    const size_t run = itemAt<true>(piece.substr(at, kLongestItem + 1));
    size_t length = std::min(run, kLongestItem);
    // Where the text ends with the item, the byte it loses is the item's last.
    if (run <= kLongestItem && textEndsAt(at + run)) --length;
    if (length == 0) return false;
    *item = piece.substr(at, length);
    return true;
}

// Whether the second item of one piece, read as secondItemOfPiece() reads it, is wanted (1 to 255
// bytes, no blank): its bytes are compared where the item starts, and only then is its end looked
// at, so that an item is never scanned to its end.
bool pieceHasItem(std::string_view piece, std::string_view wanted) {
    const auto textEndsAt = [&](size_t at) { return at == piece.size() || piece[at] == '\0'; };
    size_t at = blanksAt(piece);
    at += itemAt<true>(piece.substr(at, kLongestItem));
    at += blanksAt(piece.substr(at));
    // No NUL in wanted: the text cannot end among bytes equal to it.
    if (piece.substr(at, wanted.size()) != wanted) return false;
    const size_t after = at + wanted.size();
    // The text ends with the item, which loses its last byte.
    if (textEndsAt(after)) return false;
    if (isBlank(piece[after]) || wanted.size() == kLongestItem) return true;
    // One byte more, which the text loses where it ends there.
    return textEndsAt(after + 1);
}

// The second item of one line as umount_sub_dirs reads it, fed in pieces: the first item is passed
// over whole, the second is kept to its first 255 bytes, and the rest of the line is ignored.
class SecondItemOfLine {
public:
    void feed(std::string_view bytes) {
        while (!bytes.empty() && stage_ != Stage::kRest) {
            const bool inBlanks = stage_ == Stage::kBeforeFirst || stage_ == Stage::kBeforeSecond;
            const size_t length = inBlanks ? blanksAt(bytes) : itemAt<false>(bytes);
            if (stage_ == Stage::kSecond) {
                const size_t kept = std::min(length, kLongestItem - length_);
                memcpy(item_ + length_, bytes.data(), kept);
                length_ += kept;
            }
            bytes.remove_prefix(length);
            if (!bytes.empty()) stage_ = static_cast<Stage>(static_cast<int>(stage_) + 1);
        }
    }

    // The item of the line fed; false when the line had none. Then ready for the next line.
    bool take(std::string_view* item) {
        const bool found = stage_ >= Stage::kSecond;
        *item = {item_, length_};
        stage_ = Stage::kBeforeFirst;
        length_ = 0;
        return found;
    }

    // The item of a line handed out in one piece, read where it stands, as feeding the line and
    // taking its item would give it.
    static bool ofWholeLine(std::string_view line, std::string_view* item) {
        size_t at = blanksAt(line);
        at += itemAt<false>(line.substr(at));
        at += blanksAt(line.substr(at));
        if (at == line.size()) return false;
        *item = line.substr(at, itemAt<false>(line.substr(at, kLongestItem)));
        return true;
    }

    // The item with a NUL after it, in this object's own field.
    const char* terminated(std::string_view item) {
        if (item.data() != item_) memcpy(item_, item.data(), item.size());
        item_[item.size()] = '\0';
        return item_;
    }

private:
    enum class Stage { kBeforeFirst, kFirst, kBeforeSecond, kSecond, kRest };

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
        std::string_view mountPoint;
        return table.next(kMountLineSize - 1, &piece) &&
               !secondItemOfPiece(piece.bytes, &mountPoint);
    }
    // No item is longer than 255 bytes or holds a blank.
    if (wanted.size() > kLongestItem) return false;
    for (char c : wanted) {
        if (isBlank(c)) return false;
    }
    // The mount point that a piece with fewer items leaves in the field is an earlier one's, which
    // did not match.
    while (table.next(kMountLineSize - 1, &piece)) {
        if (pieceHasItem(piece.bytes, wanted)) return true;
    }
    return false;
}

UnmountList::~UnmountList() {
    for (int i = 0; i < size_; ++i) free(entries_[i]);
}

bool UnmountList::add(const char* mountPoint) {
    char* copy = strdup(mountPoint);
    entries_[size_++] = copy;
    return copy != nullptr;
}

void collectMountPoints(MountTableReader& table, const char* prefix, UnmountList* list) {
    const std::string_view wanted(prefix);
    SecondItemOfLine item;
    const auto record = [&](std::string_view mountPoint) {
        // The prefix holds no NUL, so an item that matches it has none before the prefix's end:
        // the test is the C strings' own.
        if (!mountPoint.starts_with(wanted)) return;
        const char* copy = item.terminated(mountPoint);
        if (!list->add(copy)) {
            ErrorText error(errno);
            VLOG_SYSTEM_ERROR("umount_sub_dirs:  Error recording %s : %s\n", copy, error.c_str());
        }
    };
    // A mount point longer than 255 bytes is recorded cut, and no cut one begins with a longer
    // prefix.
    if (wanted.size() > kLongestItem) return;
    MountTableReader::Piece piece;
    std::string_view mountPoint;
    bool inLine = false;
    while (!list->full() && table.next(MountTableReader::kWholeBlock, &piece)) {
        if (!inLine && piece.endsLine) {
            // A line in one piece, as most are.
            if (SecondItemOfLine::ofWholeLine(piece.bytes, &mountPoint)) record(mountPoint);
            continue;
        }
        item.feed(piece.bytes);
        inLine = !piece.endsLine;
        if (!inLine && item.take(&mountPoint)) record(mountPoint);
    }
    // A last line without its newline, whose end the block did not show; but not one that a read
    // error cut, whose mount point may be cut too.
    if (inLine && !list->full() && !table.failed() && item.take(&mountPoint)) record(mountPoint);
}

}  // namespace vestro
