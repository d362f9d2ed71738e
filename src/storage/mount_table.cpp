#include "storage/mount_table.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/error_text.h"
#include "platform/log.h"
#include "platform/text_search.h"

namespace vestro {
namespace {

// The blanks that end an item, as the C locale's isspace() has them.
constexpr bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

size_t blanksAt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");
constexpr uint64_t kEveryByte = 0x0101010101010101;

// The length of the item at the start of text: up to the first blank or, where nulEnds, NUL. Its
// bytes are stepped over eight at a time while none is below 0x21, as no item byte usually is.
template <bool nulEnds>
size_t itemAt(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (i + sizeof(uint64_t) <= n) {
            uint64_t word;
            memcpy(&word, p + i, sizeof(word));
            // The high bit of each byte below 0x21; the lowest one is exact.
            const uint64_t low = (word - kEveryByte * 0x21) & ~word & (kEveryByte * 0x80);
            if (low == 0) {
                i += sizeof(uint64_t);
                continue;
            }
            i += static_cast<size_t>(__builtin_ctzll(low)) / 8;
        }
        if (isBlank(p[i]) || (nulEnds && p[i] == '\0')) return i;
        ++i;
    }
    return n;
}

constexpr size_t kLongestItem = kItemSize - 1;

// The second item of one piece as isMountedPath reads it: the piece's text ends at a NUL, or at
// the piece's end, and loses its last byte (the newline of a whole line); an item longer than 255
// bytes goes on as the next item. False when the text holds fewer than two items.
bool secondItemOfPiece(std::string_view piece, std::string_view* item) {
    const auto textEndsAt = [&](size_t at) { return at == piece.size() || piece[at] == '\0'; };
    size_t at = blanksAt(piece);
    if (textEndsAt(at)) return false;
    at += std::min(itemAt<true>(piece.substr(at)), kLongestItem);
    at += blanksAt(piece.substr(at));
    if (textEndsAt(at)) return false;
    const size_t run = itemAt<true>(piece.substr(at));
    size_t length = std::min(run, kLongestItem);
    // Where the text ends with the item, the byte it loses is the item's last.
    if (run <= kLongestItem && textEndsAt(at + run)) --length;
    if (length == 0) return false;
    *item = piece.substr(at, length);
    return true;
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

    // The item's bytes, with a NUL after them; false when the line had none. Then ready for the
    // next line.
    bool take(std::string_view* item) {
        const bool found = stage_ >= Stage::kSecond;
        item_[length_] = '\0';
        *item = {item_, length_};
        stage_ = Stage::kBeforeFirst;
        length_ = 0;
        return found;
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
        if (const void* newline = memchr(start, '\n', window)) {
            const size_t length =
                    static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
            begin_ += length;
            *piece = {{start, length}, true};
            return true;
        }
        if (window == limit || (atEnd_ && window > 0)) {
            begin_ += window;
            *piece = {{start, window}, atEnd_ && window == available};
            return true;
        }
        if (atEnd_ || !fill()) return false;
    }
}

bool MountTableReader::skipLinesWithout(std::string_view text) {
    for (;;) {
        const char* start = block_ + begin_;
        const size_t available = end_ - begin_;
        const char* found = findText({start, available}, text);
        // Every whole line before the text, or in the block where it is not, is passed over.
        const size_t before = found != nullptr ? static_cast<size_t>(found - start) : available;
        if (const void* newline = memrchr(start, '\n', before)) {
            begin_ += static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
        }
        if (found != nullptr) return true;
        // The last line so far may hold the text across the block's end, or beyond it.
        if (atEnd_) return false;
        if (begin_ == 0 && end_ == size_) return true;
        if (!fill()) return false;
    }
}

bool MountTableReader::fill() {
    if (begin_ > 0) {
        memmove(block_, block_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const ssize_t n = TEMP_FAILURE_RETRY(read(fd_, block_ + end_, size_ - end_));
    if (n < 0) {
        // A read error ends the table where it stands; a piece it cut short is not handed out.
        begin_ = end_ = 0;
        atEnd_ = true;
        return false;
    }
    if (n == 0) atEnd_ = true;
    end_ += static_cast<size_t>(n);
    return true;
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
    // A piece can have the path as its mount point only if it holds the path's text; the mount
    // point that a piece with fewer items leaves in the field is an earlier one's, which did not
    // match. So only the lines that hold the text need reading, piece by piece.
    while (table.skipLinesWithout(wanted) && table.next(kMountLineSize - 1, &piece)) {
        std::string_view mountPoint;
        if (secondItemOfPiece(piece.bytes, &mountPoint) && mountPoint == wanted) return true;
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
    const auto recordLine = [&] {
        std::string_view mountPoint;
        // The prefix holds no NUL, so an item that matches it has none before the prefix's end:
        // the test is the C strings' own.
        if (!item.take(&mountPoint) || mountPoint.substr(0, wanted.size()) != wanted) return;
        if (!list->add(mountPoint.data())) {
            ErrorText error(errno);
            VLOG_SYSTEM_ERROR("umount_sub_dirs:  Error recording %s : %s\n", mountPoint.data(),
                              error.c_str());
        }
    };
    // A mount point longer than 255 bytes is recorded cut, and no cut one begins with a longer
    // prefix.
    if (wanted.size() > kLongestItem) return;
    MountTableReader::Piece piece;
    bool inLine = false;
    while (!list->full()) {
        // A line can have a mount point that begins with the prefix only if it holds the prefix's
        // text; the lines are read each on its own, so the others need no reading.
        if (!inLine && !wanted.empty() && !table.skipLinesWithout(wanted)) break;
        if (!table.next(MountTableReader::kWholeBlock, &piece)) break;
        item.feed(piece.bytes);
        inLine = !piece.endsLine;
        if (!inLine) recordLine();
    }
    // A last line without its newline, whose end the block did not show.
    if (inLine && !list->full()) recordLine();
}

}  // namespace vestro
