/*
 * Builds user file paths from numeric IDs and opens such files. Both path forms return by value,
 * so calls share no buffer. The caller owns the descriptor that a successful open returns and must
 * close it.
 */
#include "records/user_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/error_text.h"
#include "platform/log.h"

namespace vestro {

PathBuffer recordPath(int32_t userId) {
    PathBuffer path;
    snprintf(path.text, sizeof(path.text), "%s/%d.xml", kUsersDir, userId);
    return path;
}

// path must have room for kPathSize bytes, the bound used here whatever the caller's buffer holds.
void formatPersonaRecordPath(int32_t userId, char* path) {
    snprintf(path, kPathSize, "%s/%d/%d.xml", kUsersDir, userId, userId);
}

PathBuffer personaRecordPath(int32_t userId) {
    PathBuffer path;
    formatPersonaRecordPath(userId, path.text);
    return path;
}

int openUserFile(const char* path, int flags, OpenFailureMessage message) {
    int fd = TEMP_FAILURE_RETRY(open(path, flags));
    if (fd >= 0) return fd;
    // errno is captured first, before the logging calls can overwrite it.
    ErrorText error(errno);
    if (message == OpenFailureMessage::kSdcard) {
        VLOG_SYSTEM_ERROR("ZELK_SDCARD: Couldn't open the File - %s - %s", path, error.c_str());
    } else {
        VLOG_SYSTEM_ERROR("Couldn't open the File - %s - %s", path, error.c_str());
    }
    return -1;
}

}  // namespace vestro
