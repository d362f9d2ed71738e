#include "records/token.h"

#include <stdlib.h>
#include <string.h>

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

int parseToken(const char* line, const char* key, char* token) {
    const char* found = strstr(line, key);
    if (found == nullptr) return -1;

    std::unique_ptr<char, FreeDeleter> copy(strdup(found));
    if (!copy) {
        VLOG_SYSTEM_ERROR("memory error to parse persona xml");
        return -1;
    }
    const char* rest = copy.get() + strlen(key);
    const char* restEnd = rest + strlen(rest);

    // Without a quote the value is the whole rest. Otherwise it starts one byte into the rest (just
    // after the quote when the line is well formed) and ends at the next quote, or at the end.
    const char* value = rest;
    const char* valueEnd = restEnd;
    if (const char* open = strchr(rest, '"'); open != nullptr) {
        value = rest + 1;
        const char* close = strchr(open + 1, '"');
        if (close != nullptr) valueEnd = close;
    }

    size_t length = static_cast<size_t>(valueEnd - value);
    if (length > kTokenSize - 1) length = kTokenSize - 1;
    memcpy(token, value, length);
    memset(token + length, 0, kTokenSize - length);
    return 0;
}

}  // namespace vestro

VESTRO_EXPORT int parse_token(const char* line, const char* key, char* token) {
    return vestro::parseToken(line, key, token);
}
