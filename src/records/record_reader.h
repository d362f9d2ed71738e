// SPDX-License-Identifier: Apache-2.0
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
    static constexpr size_t kLongestLine = kLineSize - 1;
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

}  // namespace vestro
