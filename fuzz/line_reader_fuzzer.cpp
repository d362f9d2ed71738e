// The user files' line reading over any file content. The callers' byte-at-a-time reader keeps to
// the line rules with buffer sizes from tiny to the lookups' own; the library's own reading, which
// searches a block at a time, finds the same lines and values as readline() and parse_token() do
// line by line. The first byte picks the key, the buffer size and the block size.

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/line_reader.h"
#include "records/record_reader.h"
#include "records/token.h"
#include "records/user_files.h"

namespace {

// The library's keys, and short ones that a file holds often.
constexpr const char* kKeys[] = {vestro::kFlagsKey,
                                 vestro::kAttributesKey,
                                 vestro::kPersonaStateKey,
                                 vestro::kUserIdKey,
                                 "a",
                                 "=\"",
                                 "\"",
                                 "ab"};
// As many values as a scan of the persona list takes from a short file.
constexpr int kLookups = 6;
constexpr size_t kBytewiseBytes = 2048;

int fileOf(const uint8_t* data, size_t size) {
    int fd = memfd_create("line_reader_fuzzer", MFD_CLOEXEC);
    if (fd < 0) __builtin_trap();
    if (write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

void checkBytewise(const uint8_t* data, size_t size, int bufferSize) {
    const int fd = fileOf(data, size);
    std::vector<char> buffer(bufferSize);
    off_t consumed = 0;
    for (;;) {
        errno = 0;
        const int n = vestro::readLine(fd, buffer.data(), bufferSize);
        if (n < 0 && errno != EINVAL) __builtin_trap();
        if (n <= 0) break;
        // A line is whole: its newline last, its NUL after it, nothing read beyond it.
        consumed += n;
        if (n > bufferSize - 1 || buffer[n - 1] != '\n' || buffer[n] != '\0') __builtin_trap();
        if (memchr(buffer.data(), '\n', n - 1) != nullptr) __builtin_trap();
        if (lseek(fd, 0, SEEK_CUR) != consumed) __builtin_trap();
    }
    close(fd);
}

// What a caller of the exported pair finds: the values of the first kLookups lines with the key.
// The lines are read from memory under the same line rules, which readLine() is held to above.
std::vector<std::string> valuesLineByLine(const uint8_t* data, size_t size, const char* key) {
    size_t at = 0;
    const auto take = [&](char* into, int /*room*/) {
        if (at == size) return 0;
        *into = static_cast<char>(data[at++]);
        return 1;
    };
    std::vector<std::string> values;
    char line[vestro::kLineSize];
    while (values.size() < kLookups && vestro::readLineFrom(take, line, sizeof(line)) >= 1) {
        char token[vestro::kTokenSize];
        if (vestro::parseToken(line, key, token) == 0) values.emplace_back(token, sizeof(token));
    }
    return values;
}

std::vector<std::string> valuesByBlock(const uint8_t* data, size_t size, const char* key,
                                       size_t blockSize) {
    const int fd = fileOf(data, size);
    std::vector<std::string> values;
    std::vector<char> block(blockSize);
    vestro::RecordReader record(fd, block.data(), block.size());
    char token[vestro::kTokenSize + 1];
    token[vestro::kTokenSize] = 'G';  // a guard byte the reader must never reach
    while (values.size() < kLookups) {
        memset(token, '#', vestro::kTokenSize);
        if (!record.findKey(key, token)) {
            for (size_t i = 0; i < vestro::kTokenSize; ++i) {
                if (token[i] != '#') __builtin_trap();  // untouched
            }
            break;
        }
        values.emplace_back(token, vestro::kTokenSize);
    }
    if (token[vestro::kTokenSize] != 'G') __builtin_trap();
    close(fd);
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 256 * 1024) return 0;
    const uint8_t choice = data[0];
    const char* key = kKeys[choice % 8];
    const int bufferSize = 1 + choice / 8 % 32 * 160;  // 1 to 4961 bytes
    // From just over the longest line, so that lines meet the block's end at every offset.
    const size_t blockSize = vestro::RecordReader::kLongestLine + 1 + choice * 41u;
    ++data;
    --size;

    // A system call a byte: the first few lines are enough to hold it to the rules.
    checkBytewise(data, std::min(size, kBytewiseBytes), bufferSize);
    if (valuesByBlock(data, size, key, blockSize) != valuesLineByLine(data, size, key)) {
        __builtin_trap();
    }
    return 0;
}
