#include "storage/mount_table.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/error_text.h"
#include "platform/log.h"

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

size_t itemAt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && !isBlank(text[i])) ++i;
    return i;
}

constexpr size_t kLongestItem = kItemSize - 1;

// The second item of one piece as isMountedPath reads it: an item longer than 255 bytes goes on
// as the next item. False when the piece holds fewer than two items.
bool secondItemOfPiece(std::string_view text, std::string_view* item) {
    size_t at = blanksAt(text);
    if (at == text.size()) return false;
    at += std::min(itemAt(text.substr(at)), kLongestItem);
    at += blanksAt(text.substr(at));
    if (at == text.size()) return false;
    *item = text.substr(at, std::min(itemAt(text.substr(at)), kLongestItem));
    return true;
}

// The second item of one line as umount_sub_dirs reads it, fed in pieces: the first item is passed
// over whole, the second is kept to its first 255 bytes, and the rest of the line is ignored.
class SecondItemOfLine {
public:
    void feed(std::string_view bytes) {
        while (!bytes.empty() && stage_ != Stage::kRest) {
            const bool inBlanks = stage_ == Stage::kBeforeFirst || stage_ == Stage::kBeforeSecond;
            const size_t length = inBlanks ? blanksAt(bytes) : itemAt(bytes);
            if (stage_ == Stage::kSecond) {
                const size_t kept = std::min(length, kLongestItem - length_);
                memcpy(item_ + length_, bytes.data(), kept);
                length_ += kept;
            }
            bytes.remove_prefix(length);
            if (!bytes.empty()) stage_ = static_cast<Stage>(static_cast<int>(stage_) + 1);
        }
    }

    // The item, NUL-terminated, or null when the line had none; then ready for the next line.
    const char* take() {
        const bool found = stage_ >= Stage::kSecond;
        item_[length_] = '\0';
        stage_ = Stage::kBeforeFirst;
        length_ = 0;
        return found ? item_ : nullptr;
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
    // Only whether the mount-point field holds the path matters, and once it does the answer is
    // given: until a piece fills it, it holds the empty text.
    bool filled = false;
    MountTableReader::Piece piece;
    while (table.next(kMountLineSize - 1, &piece)) {
        // The text ends at a NUL, and its last byte goes: the newline of a whole line, or an
        // ordinary byte of a piece of a longer one, which is then read like a line of its own.
        std::string_view text = piece.bytes;
        if (const void* nul = memchr(text.data(), '\0', text.size())) {
            text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
        }
        if (!text.empty()) text.remove_suffix(1);
        std::string_view mountPoint;
        if (secondItemOfPiece(text, &mountPoint)) {
            filled = true;
            if (mountPoint == wanted) return true;
        } else if (!filled && wanted.empty()) {
            return true;
        }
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
    const size_t prefixLength = strlen(prefix);
    const auto record = [&](const char* mountPoint) {
        if (mountPoint == nullptr || strncmp(mountPoint, prefix, prefixLength) != 0) return;
        if (!list->add(mountPoint)) {
            ErrorText error(errno);
            VLOG_SYSTEM_ERROR("umount_sub_dirs:  Error recording %s : %s\n", mountPoint,
                              error.c_str());
        }
    };
    MountTableReader::Piece piece;
    SecondItemOfLine item;
    bool inLine = false;
    while (!list->full() && table.next(MountTableReader::kWholeBlock, &piece)) {
        item.feed(piece.bytes);
        inLine = !piece.endsLine;
        if (!inLine) record(item.take());
    }
    // A last line without its newline, whose end the block did not show.
    if (inLine && !list->full()) record(item.take());
}

}  // namespace vestro
