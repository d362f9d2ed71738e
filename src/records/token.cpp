// SPDX-License-Identifier: Apache-2.0
#include "records/token.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "export.h"
#include "platform/log.h"
#include "records/user_files.h"

namespace vestro {
namespace {

struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};

}  // namespace

void cutValue(std::string_view rest, char* token) {
    // Without a quote the value is the whole rest. Otherwise it starts one byte into the rest (just
    // after the quote when the line is well formed) and ends at the next quote, or at the end.
    std::string_view value = rest;
    if (const size_t open = rest.find('"'); open != std::string_view::npos) {
        const size_t close = rest.find('"', open + 1);
        value = rest.substr(1,
                            close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    const size_t length = std::min(value.size(), kTokenSize - 1);
    memcpy(token, value.data(), length);
    memset(token + length, 0, kTokenSize - length);
}

int parseToken(const char* line, const char* key, char* token) {
    if (line == nullptr || key == nullptr || token == nullptr) return -1;
    const char* found = strstr(line, key);
    if (found == nullptr) return -1;

    // The value is cut from a copy, never from the caller's line, and running out of memory for
    // the copy is part of what callers of this function have always been told: the line then
    // reads as one without the key, with its own log line.
    std::unique_ptr<char, FreeDeleter> copy(strdup(found));
    if (!copy) {
        VLOG_SYSTEM_ERROR("memory error to parse persona xml");
        return -1;
    }
    cutValue(copy.get() + strlen(key), token);
    return 0;
}

}  // namespace vestro

VESTRO_EXPORT int parse_token(const char* line, const char* key, char* token) {
    return vestro::parseToken(line, key, token);
}
