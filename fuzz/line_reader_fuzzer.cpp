// The line reader over any file content, with buffer sizes from tiny to the lookups' own: the
// callers' byte-at-a-time reader keeps to the line rules, and the library's read-ahead reader gives
// exactly the same lines and results.

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "records/line_reader.h"

namespace {

int fileOf(const uint8_t* data, size_t size) {
    int fd = memfd_create("line_reader_fuzzer", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int bufferSize = 1 + data[0] % 64 * 80;  // 1 to 5041 bytes
    int bytewise = fileOf(data + 1, size - 1);
    int ahead = fileOf(data + 1, size - 1);
    if (bytewise < 0 || ahead < 0) return 0;

    vestro::LineReader lines(ahead);
    std::vector<char> buffer(bufferSize);
    std::vector<char> other(bufferSize);
    off_t consumed = 0;
    for (;;) {
        errno = 0;
        const int n = vestro::readLine(bytewise, buffer.data(), bufferSize);
        const int bytewiseErrno = errno;
        errno = 0;
        if (lines.next(other.data(), bufferSize) != n) __builtin_trap();
        if (n < 0 && errno != bytewiseErrno) __builtin_trap();
        if (n <= 0) break;
        // A line is whole: its newline last, its NUL after it, nothing read beyond it.
        consumed += n;
        if (n > bufferSize - 1 || buffer[n - 1] != '\n' || buffer[n] != '\0') __builtin_trap();
        if (lseek(bytewise, 0, SEEK_CUR) != consumed) __builtin_trap();
        if (memcmp(buffer.data(), other.data(), n + 1) != 0) __builtin_trap();
    }
    close(bytewise);
    close(ahead);
    return 0;
}
