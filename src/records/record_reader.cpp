// SPDX-License-Identifier: Apache-2.0
#include "records/record_reader.h"

#include <string.h>

#include <string_view>

#include "base/read_block.h"
#include "base/text_search.h"
#include "records/token.h"

namespace vestro {
namespace {

size_t offsetOf(const char* block, const void* at) {
    return static_cast<size_t>(static_cast<const char*>(at) - block);
}

}  // namespace

bool RecordReader::findKey(const char* key, char* token) {
    const size_t keyLength = strlen(key);
    for (;;) {
        const char* start = block_ + begin_;
        const char* hit = findText({start, end_ - begin_}, {key, keyLength});
        if (hit == nullptr) {
            // No key in the block's whole lines: keep its last line, which may go on, and read on.
            const void* newline = memrchr(start, '\n', end_ - begin_);
            const size_t lineStart = newline ? offsetOf(block_, newline) + 1 : begin_;
            if (!linesFit(begin_, lineStart) || !readOnFrom(lineStart)) return false;
            continue;
        }
        const void* newline = memrchr(start, '\n', static_cast<size_t>(hit - start));
        const size_t lineStart = newline ? offsetOf(block_, newline) + 1 : begin_;
        if (!linesFit(begin_, lineStart)) return false;
        begin_ = lineStart;
        // A NUL before the key hides it, and the rest of its line: go on after that line. The
        // lines before it hold no key, and their NULs hide nothing.
        if (memchr(block_ + lineStart, '\0', offsetOf(block_, hit) - lineStart) == nullptr) {
            return takeValue(offsetOf(block_, hit) - lineStart + keyLength, token);
        }
        if (const void* lineEnd = memchr(hit, '\n', end_ - offsetOf(block_, hit))) {
            const size_t next = offsetOf(block_, lineEnd) + 1;
            if (!linesFit(begin_, next)) return false;
            begin_ = next;
        } else if (!readOnFrom(lineStart)) {
            return false;
        }
    }
}

bool RecordReader::linesFit(size_t from, size_t to) const {
    // Where more than the longest line lies ahead, a newline must stand within it; the lines up to
    // the last such newline all fit. A block of a line buffer's size holds no more.
    while (to - from > kLongestLine) {
        const void* newline = memrchr(block_ + from, '\n', kLongestLine);
        if (newline == nullptr) return false;
        from = offsetOf(block_, newline) + 1;
    }
    return true;
}

bool RecordReader::readOnFrom(size_t lineStart) {
    if (end_ - lineStart >= kLongestLine) return false;
    begin_ = lineStart;
    // One byte of the block stays unread, so that every line that a block of a line buffer's size
    // holds whole fits.
    return refillBlock(fd_, block_, size_ - 1, &begin_, &end_) > 0;
}

bool RecordReader::takeValue(size_t valueAt, char* token) {
    for (;;) {
        if (const void* newline = memchr(block_ + begin_, '\n', end_ - begin_)) {
            const size_t lineEnd = offsetOf(block_, newline) + 1;
            if (lineEnd - begin_ > kLongestLine) return false;
            // The value ends where the line's text does: at a NUL in it, or after its newline.
            const char* rest = block_ + begin_ + valueAt;
            const size_t restLength = lineEnd - begin_ - valueAt;
            const void* nul = memchr(rest, '\0', restLength);
            cutValue({rest, nul != nullptr ? offsetOf(rest, nul) : restLength}, token);
            begin_ = lineEnd;
            return true;
        }
        if (!readOnFrom(begin_)) return false;
    }
}

}  // namespace vestro
