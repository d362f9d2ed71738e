// SPDX-License-Identifier: Apache-2.0
#include "records/line_reader.h"

#include <unistd.h>

#include "export.h"

namespace vestro {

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

}  // namespace vestro

VESTRO_EXPORT int readline(int fd, char* buf, int size) {
    return vestro::readLine(fd, buf, size);
}
