// SPDX-License-Identifier: Apache-2.0
#include "records/record_lines.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/read_block.h"
#include "base/text_search.h"
#include "export.h"
#include "platform/log.h"

namespace vestro {
namespace {

size_t offsetOf(const char* block, const void* at) {
    return static_cast<size_t>(static_cast<const char*>(at) - block);
}

struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};

}  // namespace

int readLine(int fd, char* buffer, int size) {
    // A null buffer holds no line; nothing is read.
    if (buffer == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return readLineFrom(
            [fd](char* into, int /*room*/) {
                return static_cast<int>(TEMP_FAILURE_RETRY(read(fd, into, 1)));
            },
            buffer, size);
}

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
    while (!kRecordLines.fits(to - from)) {
        const void* newline = memrchr(block_ + from, '\n', kRecordLines.longest());
        if (newline == nullptr) return false;
        from = offsetOf(block_, newline) + 1;
    }
    return true;
}

bool RecordReader::readOnFrom(size_t lineStart) {
    if (!kRecordLines.canGoOn(end_ - lineStart)) return false;
    begin_ = lineStart;
    // One byte of the block stays unread, so that every line that a block of a line buffer's size
    // holds whole fits.
    return refillBlock(fd_, block_, size_ - 1, &begin_, &end_) > 0;
}

bool RecordReader::takeValue(size_t valueAt, char* token) {
    for (;;) {
        if (const void* newline = memchr(block_ + begin_, '\n', end_ - begin_)) {
            const size_t lineEnd = offsetOf(block_, newline) + 1;
            if (!kRecordLines.fits(lineEnd - begin_)) return false;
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

bool findValueInFile(int fd, const char* key, char* token) {
    char block[RecordReader::kBlockSize];
    RecordReader record(fd, block, sizeof(block));
    return record.findKey(key, token);
}

void cutValue(std::string_view rest, char* token) {
    // Without a quote the value is the whole rest. Otherwise it starts one byte into the rest (just
    // after the quote when the line is well formed) and ends at the next quote, or at the end.
    std::string_view value = rest;
    if (const size_t open = rest.find('"'); open != std::string_view::npos) {
        const size_t close = rest.find('"', open + 1);
        value = rest.substr(1,
                            close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    const size_t length = std::min(value.size(), kTokenSize - 1);
    memcpy(token, value.data(), length);
    memset(token + length, 0, kTokenSize - length);
}

int parseToken(const char* line, const char* key, char* token) {
    if (line == nullptr || key == nullptr || token == nullptr) return -1;
    const char* found = strstr(line, key);
    if (found == nullptr) return -1;

    // The value is cut from a copy, never from the caller's line, and running out of memory for
    // the copy is part of what callers of this function have always been told: the line then
    // reads as one without the key, with its own log line.
    std::unique_ptr<char, FreeDeleter> copy(strdup(found));
    if (!copy) {
        VLOG_SYSTEM_ERROR("memory error to parse persona xml");
        return -1;
    }
    cutValue(copy.get() + strlen(key), token);
    return 0;
}

}  // namespace vestro

VESTRO_EXPORT int readline(int fd, char* buf, int size) {
    return vestro::readLine(fd, buf, size);
}

VESTRO_EXPORT int parse_token(const char* line, const char* key, char* token) {
    return vestro::parseToken(line, key, token);
}
