// SPDX-License-Identifier: Apache-2.0
#pragma once

// The user files: where they stand, how they are opened, and the lookups of a record's numbers.

#include <stddef.h>
#include <stdint.h>

namespace vestro {

inline constexpr char kUsersDir[] = "/data/system/users";
inline constexpr char kPersonaListPath[] = "/data/system/users/0/personalist.xml";

inline constexpr char kFlagsKey[] = "flags=";
inline constexpr char kAttributesKey[] = "attributes=";
inline constexpr char kPersonaStateKey[] = "personastate=";
inline constexpr char kUserIdKey[] = "user id=";

// The longest path of a user file, the persona record file of an ID of 11 characters, and its
// NUL: "/data/system/users/-2147483648/-2147483648.xml".
inline constexpr size_t kPathSize =
        sizeof(kUsersDir) + 2 * (sizeof("/-2147483648") - 1) + sizeof(".xml") - 1;
static_assert(kPathSize == sizeof("/data/system/users/-2147483648/-2147483648.xml"));

// Not zeroed: every path is written whole, its NUL included, and nothing reads beyond that.
struct PathBuffer {
    char text[kPathSize];
};

// "/data/system/users/<id>.xml"
PathBuffer recordPath(int32_t userId);
// "/data/system/users/<id>/<id>.xml"
PathBuffer personaRecordPath(int32_t userId);
// Writes the persona record file's path into path, which holds kPathSize bytes or more.
void formatPersonaRecordPath(int32_t userId, char* path);

// Which message a failed open of a user file logs.
enum class OpenFailureMessage { kRecord, kSdcard };

// Opens a user file with the given open flags (read-only ones); a failure is logged with its
// message and answers -1.
int openUserFile(const char* path, int flags, OpenFailureMessage message);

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
