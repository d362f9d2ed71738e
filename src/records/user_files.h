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

struct PathBuffer {
    char text[kPathSize] = {};
};

// "/data/system/users/<id>.xml"
PathBuffer recordPath(int userId);
// "/data/system/users/<id>/<id>.xml"
PathBuffer personaRecordPath(int userId);
void formatPersonaRecordPath(int userId, char* path);

// Which line a failed open of a user file writes.
enum class OpenFailureLine { kRecord, kSdcard };

// Opens a user file read-only with the given open flags; a failure is logged with its line and
// answers -1.
int openUserFile(const char* path, int flags, OpenFailureLine line);

class LineReader;

// Reads on, line by line, until a line holds key, whose value then fills token (kTokenSize bytes).
// Stops without it at end of file, on a read error, at a line too long or without its newline.
bool findKey(LineReader& lines, const char* key, char* token);

}  // namespace vestro
