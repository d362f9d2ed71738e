// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include "records/user_files.h"

namespace vestro {

// The number after key in the user's record file; 0 when the file cannot be opened (logged) or
// holds no such value.
int32_t lookupRecordNumber(int32_t userId, const char* key);

inline int32_t userFlagsFromRecord(int32_t userId) {
    return lookupRecordNumber(userId, kFlagsKey);
}

inline int32_t userAttributes(int32_t userId) {
    return lookupRecordNumber(userId, kAttributesKey);
}

}  // namespace vestro
