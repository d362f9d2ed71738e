// SPDX-License-Identifier: Apache-2.0
#pragma once

// Lines and tokens of the user files: their line rules, the two readers that keep them (the
// exported readline(), a byte a read, and the lookups' block reading), the value cut from a line,
// and the number that values are read as.

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include <limits>
#include <string_view>

#include "base/bytes.h"

namespace vestro {

// The lookups' line buffer, and a value's token buffer.
inline constexpr size_t kLineSize = 5120;
inline constexpr size_t kTokenSize = 64;

// The line rules of the user files, stated once for both readers. A line ends in a newline, which
// it counts; it is a line only where it fits in the reader's buffer with a NUL after it; a last
// line without its newline is no line; and the first bytes that are no line end the reading.
class LineRules {
public:
    // The lines of a buffer of size bytes, at least 2.
    explicit constexpr LineRules(size_t size) : longest_(size - 1) {}

    // Whether a line of length bytes, its newline the last of them, is one.
    constexpr bool fits(size_t length) const { return length <= longest_; }
    // Whether the first length bytes of a line, no newline among them, can still end as one.
    constexpr bool canGoOn(size_t length) const { return length < longest_; }
    constexpr size_t longest() const { return longest_; }

private:
    size_t longest_;
};

inline constexpr LineRules kRecordLines{kLineSize};

// A line by the rules for a buffer of size bytes, stored there with a NUL after it. take(char*
// into, int room) copies the next bytes of the file, at least one and at most room, stopping after
// a newline, and answers how many; 0 at end of file, -1 with errno set. Returns the line's length,
// 0 at end of file before any byte, -1 with errno set (EINVAL where the bytes are no line).
template <typename Take>
int readLineFrom(Take&& take, char* buffer, int size) {
    // No room for a byte and its NUL: no line can be stored.
    if (size < 2) {
        errno = EINVAL;
        return -1;
    }
    const LineRules rules(static_cast<size_t>(size));
    size_t count = 0;
    for (;;) {
        if (!rules.canGoOn(count)) {
            errno = EINVAL;
            return -1;
        }
        const int n = take(buffer + count, static_cast<int>(rules.longest() - count));
        if (n < 0) return -1;
        if (n == 0) {
            if (count == 0) return 0;
            errno = EINVAL;
            return -1;
        }
        count += static_cast<size_t>(n);
        if (buffer[count - 1] == '\n') break;
    }
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// The callers' reader: one read() a byte, so that the descriptor is left just after the line.
int readLine(int fd, char* buffer, int size);

// The library's own reading of a user file that it opened and will close: read ahead a block at
// a time and searched for a key across many lines at once, under kRecordLines: a line that holds
// the key is examined only when it, and every line before it, is a line by the rules.
class RecordReader {
public:
    // The block that the lookups read through, on the call's stack: two pages, which leaves them
    // within their 10 KB of stack on every target, and takes a 100 KB record in 13 reads where the
    // line buffer's size took 20, each read costing about as much as copying 8 KB.
    static constexpr size_t kBlockSize = 8192;
    static_assert(kBlockSize >= kLineSize);

    // Reads through the caller's block of size bytes, at least kLineSize, so that it holds any line
    // by the rules whole.
    RecordReader(int fd, char* block, size_t size) : fd_(fd), block_(block), size_(size) {}
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Reads on to the next line that holds key (the first occurrence on it, before any NUL), whose
    // value then fills token (kTokenSize bytes); the next call goes on after that line. False,
    // token untouched, when the file ends, a read fails, or a line too long or without its newline
    // comes first.
    bool findKey(const char* key, char* token);

private:
    // Whether every line that starts in [from, to) fits; to is a line's start.
    bool linesFit(size_t from, size_t to) const;
    // Keeps the bytes from lineStart, the start of a line that the block does not hold whole, and
    // reads on. False when that line is too long already, at end of file and on a read error.
    bool readOnFrom(size_t lineStart);
    // Cuts the value that starts valueAt bytes into the line at begin_, once the block holds the
    // line whole, and passes over the line.
    bool takeValue(size_t valueAt, char* token);

    int fd_;
    char* block_;
    size_t size_;
    size_t begin_ = 0;  // the start of the next line to look at
    size_t end_ = 0;    // the end of the bytes read
};

// The value of key on the first line of the opened user file fd that holds it, into token
// (kTokenSize bytes), read through a block of this call's own; false, token untouched, as
// RecordReader::findKey() answers. Never inlined: the block is gone from the stack once it
// returns, so that a caller logs with no block below it.
[[gnu::noinline]] bool findValueInFile(int fd, const char* key, char* token);

// The double-quoted value after the first occurrence of key in line, into a token buffer of
// kTokenSize bytes. Returns 0 when key was found, -1 otherwise (token untouched).
int parseToken(const char* line, const char* key, char* token);

// Cuts the value out of what follows a key on a line (up to the line's NUL, its newline included)
// into a token buffer of kTokenSize bytes: its first 63 bytes, then NULs.
void cutValue(std::string_view rest, char* token);

// The number every user file and userinfo list writes: white space skipped, an optional sign, the
// decimal digits up to the first other byte; no digits read as 0. Out of range, the value saturates
// at 64 bits and keeps its low 32 bits, as a 64-bit strtol() cast to int does, so a flags word
// written as an unsigned decimal keeps its bits.
// Inline: the userinfo list converts a token an entry, and the call would cost more than the
// conversion.
inline int32_t leadingInt(const char* text) {
    const char* p = text;
    while (isBlank(*p)) ++p;

    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');

    const uint64_t limit = negative ? uint64_t{1} << 63 : std::numeric_limits<int64_t>::max();
    uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const uint64_t bits = negative ? 0 - magnitude : magnitude;
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

}  // namespace vestro
