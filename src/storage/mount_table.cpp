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
#include "platform/log.h"

namespace vestro {
namespace {

size_t blanksAt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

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
    while (!list->full() && table.next(MountTableReader::kWholeBlock, &piece)) {
        item.feed(piece.bytes);
        inLine = !piece.endsLine;
        if (!inLine) recordLine();
    }
    // A last line without its newline, whose end the block did not show; but not one that a read
    // error cut, whose mount point may be cut too.
    if (inLine && !list->full() && !table.failed()) recordLine();
}

}  // namespace vestro
