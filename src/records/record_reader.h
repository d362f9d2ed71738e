#pragma once

#include <stddef.h>

#include "records/user_files.h"

namespace vestro {

// The library's own reading of a user file that it opened and will close: read ahead a block at
// a time and searched for a key across many lines at once, under the line rules of readLineFrom():
// a line that holds the key is examined only when it, and every line before it, is a line by those
// rules; the first line that is not ends the reading.
class RecordReader {
public:
    // Fits the common record file (a few KB) in one read.
    static constexpr size_t kBlockSize = 16 * 1024;

    // Reads into the first blockSize bytes of the block: more than the longest line, at most
    // kBlockSize (less only where the block's ends are to be met early).
    explicit RecordReader(int fd, size_t blockSize = kBlockSize) : fd_(fd), blockSize_(blockSize) {
        block_[0] = '\0';
    }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Reads on to the next line that holds key (the first occurrence on it, before any NUL), whose
    // value then fills token (kTokenSize bytes); the next call goes on after that line. False,
    // token untouched, when the file ends, a read fails, or a line too long or without its newline
    // comes first.
    bool findKey(const char* key, char* token);

    static constexpr size_t kLongestLine = kLineSize - 1;

private:
    // Whether every line that starts in [from, to) fits; to is a line's start.
    bool linesFit(size_t from, size_t to) const;
    // Keeps the bytes from lineStart, the start of a line that the block does not hold whole, and
    // reads on. False when that line is too long already, at end of file and on a read error.
    bool readOnFrom(size_t lineStart);
    // Copies out the line that starts at begin_, under the line rules, reading on as needed.
    int takeLine(char* line);
    int take(char* into, int room);

    int fd_;
    size_t blockSize_;
    size_t begin_ = 0;  // the start of the next line to look at
    size_t end_ = 0;    // block_[end_] is always a NUL, so that the block reads as one text
    // The first NUL at or after begin_, once found and while not below begin_.
    size_t nul_ = 0;
    bool nulKnown_ = false;
    char block_[kBlockSize + 1];
};

}  // namespace vestro
