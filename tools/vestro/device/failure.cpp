// SPDX-License-Identifier: Apache-2.0
#include "failure.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace vestro::tool {

bool fail(std::string* why, const std::string& what) {
    const int error = errno;
    *why = what + ": " + strerror(error);
    errno = error;
    return false;
}

bool refuse(std::string* why, const std::string& what) {
    *why = what;
    errno = 0;
    return false;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = TEMP_FAILURE_RETRY(write(fd, data, size));
        if (written < 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace vestro::tool
