// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>

#include "export.h"
#include "records/user_files.h"

// These descriptors belong to the caller, who may hand them on: opened read-only and nothing else.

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
