// The line reader over any file content, with buffer sizes from tiny to the lookups' own.

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "records/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int bufferSize = 1 + data[0] % 64 * 80;  // 1 to 5041 bytes
    int fd = memfd_create("line_reader_fuzzer", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) __builtin_trap();
    lseek(fd, 0, SEEK_SET);

    std::vector<char> buffer(bufferSize);
    off_t consumed = 0;
    for (;;) {
        int n = vestro::readLine(fd, buffer.data(), bufferSize);
        if (n <= 0) break;
        // A line is whole: its newline last, its NUL after it, nothing read beyond it.
        consumed += n;
        if (n > bufferSize - 1 || buffer[n - 1] != '\n' || buffer[n] != '\0') __builtin_trap();
        if (lseek(fd, 0, SEEK_CUR) != consumed) __builtin_trap();
    }
    close(fd);
    return 0;
}
