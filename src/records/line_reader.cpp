#include "records/line_reader.h"

#include <errno.h>
#include <unistd.h>

#include "export.h"

namespace vestro {

int readLine(int fd, char* buffer, int size) {
    const int limit = size - 1;
    int count = 0;
    for (;;) {
        if (count >= limit) {
            errno = EINVAL;
            return -1;
        }
        ssize_t n = TEMP_FAILURE_RETRY(read(fd, buffer + count, 1));
        if (n < 0) return -1;
        if (n == 0) {
            if (count == 0) return 0;
            // A last line without its newline is not a line.
            errno = EINVAL;
            return -1;
        }
        if (buffer[count++] == '\n') break;
    }
    buffer[count] = '\0';
    return count;
}

}  // namespace vestro

VESTRO_EXPORT int readline(int fd, char* buf, int size) {
    return vestro::readLine(fd, buf, size);
}
