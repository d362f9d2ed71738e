// SPDX-License-Identifier: Apache-2.0
#include "records/record_lookup.h"

#include <fcntl.h>

#include <android-base/unique_fd.h>

#include "export.h"
#include "records/leading_int.h"
#include "records/record_reader.h"

namespace vestro {

// Reads one number from a user's record file by opening it, scanning for the key and converting
// its value; the exports below wrap this.
int32_t lookupRecordNumber(int32_t userId, const char* key) {
    // Stays "0" when findKey() fails, so its result needs no check.
    char token[kTokenSize] = "0";
    PathBuffer path = recordPath(userId);
    android::base::unique_fd fd(
            openUserFile(path.text, O_RDONLY | O_CLOEXEC, OpenFailureMessage::kRecord));
    if (!fd.ok()) return 0;
    char block[RecordReader::kBlockSize];
    RecordReader record(fd.get(), block, sizeof(block));
    record.findKey(key, token);
    return leadingInt(token);
}

}  // namespace vestro

// A stored 0, an absent key and a failed open all return 0 alike.
VESTRO_EXPORT int getUserFlagsXml(int user_id) {
    return vestro::userFlagsFromRecord(user_id);
}

VESTRO_EXPORT int getUserAttributes(int user_id) {
    return vestro::userAttributes(user_id);
}
