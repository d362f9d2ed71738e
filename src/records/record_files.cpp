// SPDX-License-Identifier: Apache-2.0
#include "records/record_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string_view>

#include <android-base/unique_fd.h>

#include "base/error_text.h"
#include "export.h"
#include "platform/log.h"
#include "records/record_lines.h"

namespace vestro {

namespace {

// Writes text at out and answers the end of what it wrote.
char* append(char* out, std::string_view text) {
    memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Writes the user ID in decimal, as "%d" writes it, and answers the end of what it wrote.
char* appendDecimal(char* out, int32_t value) {
    char digits[10];
    size_t count = 0;
    // In unsigned arithmetic, so that the lowest ID has a magnitude too.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

constexpr std::string_view kXml = ".xml";

}  // namespace

// The paths are written by hand: formatting them costs a good part of a lookup that finds its key
// at once.
PathBuffer recordPath(int32_t userId) {
    PathBuffer path;
    char* end = append(path.text, kUsersDir);
    *end++ = '/';
    end = append(appendDecimal(end, userId), kXml);
    *end = '\0';
    return path;
}

void formatPersonaRecordPath(int32_t userId, char* path) {
    char* end = append(path, kUsersDir);
    *end++ = '/';
    end = appendDecimal(end, userId);
    *end++ = '/';
    end = append(appendDecimal(end, userId), kXml);
    *end = '\0';
}

PathBuffer personaRecordPath(int32_t userId) {
    PathBuffer path;
    formatPersonaRecordPath(userId, path.text);
    return path;
}

int openUserFile(const char* path, int flags, OpenFailureMessage message) {
    int fd = TEMP_FAILURE_RETRY(open(path, flags));
    if (fd >= 0) return fd;
    ErrorText error(errno);
    if (message == OpenFailureMessage::kSdcard) {
        VLOG_SYSTEM_ERROR("ZELK_SDCARD: Couldn't open the File - %s - %s", path, error.c_str());
    } else {
        VLOG_SYSTEM_ERROR("Couldn't open the File - %s - %s", path, error.c_str());
    }
    return -1;
}

int32_t lookupRecordNumber(int32_t userId, const char* key) {
    char token[kTokenSize] = "0";
    PathBuffer path = recordPath(userId);
    android::base::unique_fd fd(
            openUserFile(path.text, O_RDONLY | O_CLOEXEC, OpenFailureMessage::kRecord));
    if (!fd.ok()) return 0;
    findValueInFile(fd.get(), key, token);
    return leadingInt(token);
}

}  // namespace vestro

// The callers' descriptors are theirs, and they may hand them on: opened read-only and nothing
// else.

VESTRO_EXPORT int openUserInfo(int user_id) {
    vestro::PathBuffer path = vestro::recordPath(user_id);
    return vestro::openUserFile(path.text, O_RDONLY, vestro::OpenFailureMessage::kSdcard);
}

VESTRO_EXPORT int openPersonaInfo(int user_id) {
    vestro::PathBuffer path = vestro::personaRecordPath(user_id);
    return vestro::openUserFile(path.text, O_RDONLY, vestro::OpenFailureMessage::kSdcard);
}

VESTRO_EXPORT int getUserXmlPath(int user_id, char* path) {
    // No buffer to fill: nothing is written, and the call fails.
    if (path == nullptr) return -1;
    vestro::formatPersonaRecordPath(user_id, path);
    return 0;
}

VESTRO_EXPORT int getUserFlagsXml(int user_id) {
    return vestro::userFlagsFromRecord(user_id);
}

VESTRO_EXPORT int getUserAttributes(int user_id) {
    return vestro::userAttributes(user_id);
}
