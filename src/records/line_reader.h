#pragma once

#include <errno.h>
#include <stddef.h>

namespace vestro {

// The line rules of the user files, stated once. A line ends in a newline, which is kept and
// counted, and a NUL is stored after it; it must fit in size - 1 bytes; a last line without its
// newline is no line. nextByte(char* into) answers 1 for a byte, 0 at end of file, -1 with errno
// set. Returns the line's length, 0 at end of file before any byte, -1 with errno set.
template <typename NextByte>
int readLineFrom(NextByte&& nextByte, char* buffer, int size) {
    const int limit = size - 1;
    int count = 0;
    for (;;) {
        if (count >= limit) {
            errno = EINVAL;
            return -1;
        }
        const int n = nextByte(buffer + count);
        if (n < 0) return -1;
        if (n == 0) {
            if (count == 0) return 0;
            errno = EINVAL;
            return -1;
        }
        if (buffer[count++] == '\n') break;
    }
    buffer[count] = '\0';
    return count;
}

// The callers' reader: one read() a byte, so that the descriptor is left just after the line.
int readLine(int fd, char* buffer, int size);

// The library's own reading of a file it opened and will close: the same lines, with the file read
// ahead a block at a time rather than a system call a byte.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    int next(char* buffer, int size) {
        return readLineFrom([this](char* into) { return nextByte(into); }, buffer, size);
    }

private:
    int nextByte(char* into);

    int fd_;
    size_t begin_ = 0;
    size_t end_ = 0;
    char block_[1024];
};

}  // namespace vestro
