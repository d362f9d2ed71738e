#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vestro {

inline constexpr char kUsersDir[] = "/data/system/users";
inline constexpr char kPersonaListPath[] = "/data/system/users/0/personalist.xml";

inline constexpr char kFlagsKey[] = "flags=";
inline constexpr char kAttributesKey[] = "attributes=";
inline constexpr char kPersonaStateKey[] = "personastate=";
inline constexpr char kUserIdKey[] = "user id=";

inline constexpr size_t kPathSize = 4096;
inline constexpr size_t kLineSize = 5120;
inline constexpr size_t kTokenSize = 64;

// Left as it is: the path written into it ends in its NUL.
struct PathBuffer {
    char text[kPathSize];
};

// "/data/system/users/<id>.xml"
PathBuffer recordPath(int32_t userId);
// "/data/system/users/<id>/<id>.xml"
PathBuffer personaRecordPath(int32_t userId);
void formatPersonaRecordPath(int32_t userId, char* path);

// Which message a failed open of a user file logs.
enum class OpenFailureMessage { kRecord, kSdcard };

// Opens a user file read-only with the given open flags; a failure is logged with its message and
// answers -1.
int openUserFile(const char* path, int flags, OpenFailureMessage message);

}  // namespace vestro
