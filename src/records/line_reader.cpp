#include "records/line_reader.h"

#include <unistd.h>

#include "export.h"

namespace vestro {

int readLine(int fd, char* buffer, int size) {
    return readLineFrom(
            [fd](char* into) { return static_cast<int>(TEMP_FAILURE_RETRY(read(fd, into, 1))); },
            buffer, size);
}

int LineReader::nextByte(char* into) {
    if (begin_ == end_) {
        const ssize_t n = TEMP_FAILURE_RETRY(read(fd_, block_, sizeof(block_)));
        if (n <= 0) return static_cast<int>(n);
        begin_ = 0;
        end_ = static_cast<size_t>(n);
    }
    *into = block_[begin_++];
    return 1;
}

}  // namespace vestro

VESTRO_EXPORT int readline(int fd, char* buf, int size) {
    return vestro::readLine(fd, buf, size);
}
