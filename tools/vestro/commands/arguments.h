// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace vestro::tool {

// The kinds of argument that the library's functions take, as the command line gives them.
enum class ArgType {
    kInt,       // a 32-bit signed integer, such as a user ID
    kUid,       // a 32-bit unsigned integer: an application UID
    kCapacity,  // the number of entries of an ID array that the tool allocates
    kSize,      // the size in bytes of a buffer that the tool allocates
    kText,      // any text, passed as given
    kField,     // a text of at most 127 bytes: one field of a mac_info
    kFile,      // a file that the tool opens read-only and passes as a descriptor
};

struct Parameter {
    const char* name;  // as usage lines show it: "USER_ID"
    ArgType type;
};

struct ArgValue {
    int64_t number = 0;  // a number's value; for a FILE, the descriptor once the tool opened it
    std::string text;    // a text, or a FILE's path
};

inline constexpr int64_t kMaxCapacity = 65536;
inline constexpr int64_t kMaxSize = 1 << 20;
inline constexpr size_t kMaxFieldLength = 127;

// Reads text as an argument of the given kind: numbers in decimal or 0x hex with an optional sign.
// On failure returns false and says why, naming the argument.
bool parseArgument(const Parameter& parameter, std::string_view text, ArgValue* value,
                   std::string* why);

}  // namespace vestro::tool
