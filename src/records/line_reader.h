// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <errno.h>

namespace vestro {

// The line rules of the user files, stated once. A line ends in a newline, which is kept and
// counted, and a NUL is stored after it; it must fit in size - 1 bytes; a last line without its
// newline is no line. take(char* into, int room) copies the next bytes of the file, at least one
// and at most room, stopping after a newline, and answers how many; 0 at end of file, -1 with errno
// set. Returns the line's length, 0 at end of file before any byte, -1 with errno set.
template <typename Take>
int readLineFrom(Take&& take, char* buffer, int size) {
    const int limit = size - 1;
    int count = 0;
    for (;;) {
        if (count >= limit) {
            errno = EINVAL;
            return -1;
        }
        const int n = take(buffer + count, limit - count);
        if (n < 0) return -1;
        if (n == 0) {
            if (count == 0) return 0;
            errno = EINVAL;
            return -1;
        }
        count += n;
        if (buffer[count - 1] == '\n') break;
    }
    buffer[count] = '\0';
    return count;
}

// The callers' reader: one read() a byte, so that the descriptor is left just after the line.
int readLine(int fd, char* buffer, int size);

}  // namespace vestro
