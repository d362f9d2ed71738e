// SPDX-License-Identifier: Apache-2.0
// The user files' line reading over any file content, held against a reference of its own: plain
// code over the bytes in memory, written from the record files' rules and sharing nothing with the
// library. readline() must give, call after call, exactly the lines the reference cuts, refuse
// exactly the ones it refuses and leave the descriptor where it says; parse_token() must cut the
// same value from each line; and the library's own block reading must find the same values as a
// line-by-line reading of the file. The first byte picks the key, readline()'s buffer size and the
// block size.

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vestro/vestro.h>

#include "records/record_lines.h"

namespace {

// The library's keys, and short ones that a file holds often.
constexpr const char* kKeys[] = {"flags=", "attributes=", "personastate=", "user id=", "a", "=\"",
                                 "\"",     "ab"};
// The lookups' line buffer: a line of at most 5119 bytes, its newline included.
constexpr size_t kLineBuffer = 5120;
constexpr size_t kTokenBytes = 64;
// As many values as a scan of the persona list takes from a short file.
constexpr size_t kLookups = 6;
constexpr size_t kBytewiseBytes = 2048;
// readline() calls made on one file, enough to reach the end of kBytewiseBytes with lines of one
// byte.
constexpr int kMaxCalls = kBytewiseBytes + 2;

int fileOf(std::string_view text) {
    int fd = memfd_create("line_reader_fuzzer", MFD_CLOEXEC);
    if (fd < 0) __builtin_trap();
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) __builtin_trap();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// What one readline() call with a buffer of the given size does at offset at of text: the line's
// length, 0 at the end, or -1 (EINVAL); and the offset it leaves the descriptor at. The buffer
// holds at most size - 1 bytes: a newline among them ends the line; a newline-less end of the file
// before them is an unterminated line (consumed, refused); without either the line is too long,
// refused once size - 1 bytes are consumed.
struct Outcome {
    int result;
    size_t next;
};

Outcome referenceReadline(std::string_view text, size_t at, int size) {
    if (size <= 1) return {-1, at};
    const size_t room = static_cast<size_t>(size) - 1;
    const std::string_view ahead = text.substr(at, room);
    if (const size_t newline = ahead.find('\n'); newline != std::string_view::npos) {
        return {static_cast<int>(newline + 1), at + newline + 1};
    }
    if (ahead.empty()) return {0, at};
    return {-1, at + ahead.size()};
}

void checkReadline(std::string_view text, int size) {
    const int fd = fileOf(text);
    std::vector<char> buffer(size + 1);  // a guard byte after the buffer
    size_t at = 0;
    for (int call = 0; call < kMaxCalls; ++call) {
        const Outcome expected = referenceReadline(text, at, size);
        std::fill(buffer.begin(), buffer.end(), '#');
        errno = 0;
        const int result = readline(fd, buffer.data(), size);
        if (result != expected.result || buffer[size] != '#') __builtin_trap();
        if (result < 0 && errno != EINVAL) __builtin_trap();
        if (lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(expected.next)) __builtin_trap();
        if (result > 0) {
            // The line, its NUL after it, and nothing written beyond.
            if (memcmp(buffer.data(), text.data() + at, result) != 0) __builtin_trap();
            if (buffer[result] != '\0') __builtin_trap();
            if (static_cast<size_t>(result) + 1 < buffer.size() && buffer[result + 1] != '#') {
                __builtin_trap();
            }
        }
        if (result == 0 || expected.next == at) break;  // the end, or a size that reads nothing
        at = expected.next;
    }
    close(fd);
}

// The value after the first occurrence of key in line, up to the line's first NUL; nothing when
// the key is not there. Directly after the key comes the opening quote and the value runs to the
// next quote, or to the end where there is none; with no quote at all the value is the whole rest;
// with text before the first quote it starts one byte after the key and ends before the quote that
// follows the first. At most 63 bytes are kept, and the rest of the 64 are NULs.
std::optional<std::string> referenceValue(std::string_view line, std::string_view key) {
    const std::string_view visible = line.substr(0, line.find('\0'));
    const size_t found = visible.find(key);
    if (found == std::string_view::npos) return std::nullopt;
    const std::string_view rest = visible.substr(found + key.size());
    std::string_view value;
    const size_t quote = rest.find('"');
    if (quote == std::string_view::npos) {
        value = rest;
    } else {
        const size_t second = rest.find('"', quote + 1);
        const size_t end = second == std::string_view::npos ? rest.size() : second;
        value = rest.substr(1, end - 1);
    }
    std::string token(value.substr(0, kTokenBytes - 1));
    token.resize(kTokenBytes, '\0');
    return token;
}

// The lines a lookup reads, in order: each ends in its newline and is at most 5119 bytes long; the
// first that is not ends the file for it.
std::vector<std::string_view> referenceLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t newline = text.find('\n', at);
        if (newline == std::string_view::npos || newline - at + 1 > kLineBuffer - 1) break;
        lines.push_back(text.substr(at, newline - at + 1));
        at = newline + 1;
    }
    return lines;
}

void checkParseToken(const std::vector<std::string_view>& lines, const char* key) {
    size_t bytes = 0;
    for (const std::string_view line : lines) {
        if ((bytes += line.size()) > kBytewiseBytes) break;
        const std::string text(line);
        char token[kTokenBytes + 1];
        memset(token, '#', sizeof(token));
        const std::optional<std::string> expected = referenceValue(text, key);
        if (parse_token(text.c_str(), key, token) != (expected ? 0 : -1)) __builtin_trap();
        if (expected && expected->compare(0, kTokenBytes, token, kTokenBytes) != 0) {
            __builtin_trap();
        }
        if (!expected && std::any_of(token, token + kTokenBytes, [](char c) { return c != '#'; })) {
            __builtin_trap();  // a missing key leaves the token alone
        }
        if (token[kTokenBytes] != '#') __builtin_trap();
    }
}

std::vector<std::string> referenceLookups(const std::vector<std::string_view>& lines,
                                          const char* key) {
    std::vector<std::string> values;
    for (const std::string_view line : lines) {
        if (values.size() == kLookups) break;
        if (std::optional<std::string> value = referenceValue(line, key)) values.push_back(*value);
    }
    return values;
}

std::vector<std::string> valuesByBlock(std::string_view text, const char* key, size_t blockSize) {
    const int fd = fileOf(text);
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
    // From a buffer that holds nothing, or only a newline, to the lookups' own.
    const int step = choice / 8 % 32;
    const int bufferSize = step < 3     ? step + 1
                           : step == 31 ? static_cast<int>(kLineBuffer)
                                        : step * 160;
    // From just over the longest line, so that lines meet the block's end at every offset.
    const size_t blockSize = vestro::kLineSize + choice * 41u;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // A system call a byte: the first few lines are enough to hold it to the rules.
    checkReadline(text.substr(0, kBytewiseBytes), bufferSize);
    const std::vector<std::string_view> lines = referenceLines(text);
    checkParseToken(lines, key);
    if (valuesByBlock(text, key, blockSize) != referenceLookups(lines, key)) __builtin_trap();
    return 0;
}
