// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <errno.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace vestro {

// The refill of a block that a file is read ahead into: the bytes not yet taken, [*begin, *end),
// move to the block's front and the read goes on into the rest of its first capacity bytes.
// Answers what read() answered: the bytes added, 0 at the end of the file, -1 with errno set.
inline ssize_t refillBlock(int fd, char* block, size_t capacity, size_t* begin, size_t* end) {
    if (*begin > 0) {
        memmove(block, block + *begin, *end - *begin);
        *end -= *begin;
        *begin = 0;
    }
    const ssize_t n = TEMP_FAILURE_RETRY(read(fd, block + *end, capacity - *end));
    if (n > 0) *end += static_cast<size_t>(n);
    return n;
}

}  // namespace vestro
