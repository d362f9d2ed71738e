#include "records/record_reader.h"

#include <string.h>
#include <unistd.h>

#include <string_view>

#include "platform/text_search.h"
#include "records/line_reader.h"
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
        // The text that can hold the key ends at the first NUL: an embedded one, or the one
        // after the block's bytes. It is found once for every stretch of text between them.
        if (!nulKnown_ || nul_ < begin_) {
            nul_ = offsetOf(block_, memchr(start, '\0', end_ - begin_ + 1));
            nulKnown_ = true;
        }
        const size_t stopAt = nul_;
        const char* stop = block_ + stopAt;
        if (const char* hit = findText({start, stopAt - begin_}, {key, keyLength})) {
            const void* newline = memrchr(start, '\n', static_cast<size_t>(hit - start));
            const size_t lineStart = newline ? offsetOf(block_, newline) + 1 : begin_;
            if (!linesFit(begin_, lineStart)) return false;
            begin_ = lineStart;
            const size_t keyAt = offsetOf(block_, hit) - lineStart;
            char line[kLineSize];
            const int length = takeLine(line);
            if (length < 1) return false;
            const char* rest = line + keyAt + keyLength;
            const void* nul = memchr(rest, '\0', static_cast<size_t>(line + length + 1 - rest));
            cutValue({rest, offsetOf(rest, nul)}, token);
            return true;
        }
        if (stopAt < end_) {
            // An embedded NUL hides the rest of its line: go on after that line.
            if (const void* newline = memchr(stop, '\n', end_ - stopAt)) {
                const size_t next = offsetOf(block_, newline) + 1;
                if (!linesFit(begin_, next)) return false;
                begin_ = next;
                continue;
            }
        }
        // No key in the block's whole lines: keep its last line, which may go on, and read on.
        const void* newline = memrchr(start, '\n', stopAt - begin_);
        const size_t lineStart = newline ? offsetOf(block_, newline) + 1 : begin_;
        if (!linesFit(begin_, lineStart) || !readOnFrom(lineStart)) return false;
    }
}

bool RecordReader::linesFit(size_t from, size_t to) const {
    // Where more than the longest line lies ahead, a newline must stand within it; the lines up to
    // the last such newline all fit.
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
    return take(nullptr, 0) > 0;
}

int RecordReader::takeLine(char* line) {
    return readLineFrom([this](char* into, int room) { return take(into, room); }, line,
                        static_cast<int>(kLineSize));
}

// Hands out the bytes at begin_ up to and including a newline, at most room of them; with a null
// into, only makes sure that some are held.
int RecordReader::take(char* into, int room) {
    if (begin_ == end_ || into == nullptr) {
        // Read on into the free part of the block, the bytes not yet taken moved to its front.
        memmove(block_, block_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        nulKnown_ = false;
        const ssize_t n = TEMP_FAILURE_RETRY(read(fd_, block_ + end_, blockSize_ - end_));
        if (n > 0) end_ += static_cast<size_t>(n);
        block_[end_] = '\0';
        if (n <= 0) return static_cast<int>(n);
        if (into == nullptr) return static_cast<int>(n);
    }
    const char* start = block_ + begin_;
    size_t length = end_ - begin_;
    if (length > static_cast<size_t>(room)) length = static_cast<size_t>(room);
    if (const void* newline = memchr(start, '\n', length)) length = offsetOf(start, newline) + 1;
    memcpy(into, start, length);
    begin_ += length;
    return static_cast<int>(length);
}

}  // namespace vestro
