// SPDX-License-Identifier: Apache-2.0
#pragma once

// The device's facts that the tool relies on where it reads or lists as the library does: paths,
// the library's buffer sizes, keys and bits. One place, so that a change on the device is one edit.

#include <stddef.h>
#include <sys/types.h>

#include <string>

namespace vestro::tool {

inline constexpr char kUsersDir[] = "/data/system/users";
inline constexpr char kMountsFile[] = "/proc/mounts";

inline constexpr char kUserinfoProperty[] = "persist.sys.zelk.userinfo";
// The userinfo property's value that means unset.
inline constexpr char kUserinfoUnset[] = "none";
// Every property that the library reads: what a snapshot holds of the device's properties.
inline constexpr const char* kLibraryProperties[] = {
        kUserinfoProperty,
        "persist.sys.zelk.device_owner",
        "external_storage.sdcardfs.enabled",
        "ro.crypto.type",
        "vold.decrypt",
};
// The persona list, in the users directory of user 0.
inline constexpr char kPersonaListName[] = "personalist.xml";
// The library reads a property into the platform's 92 bytes, so it sees at most 91 characters.
inline constexpr size_t kPropertyValueLength = 91;

// The buffers with which the library reads a user file and fills a token.
inline constexpr size_t kLineSize = 5120;
inline constexpr size_t kTokenSize = 64;
// The path buffer that getUserXmlPath asks its callers for; the longest path it writes is 48 bytes.
inline constexpr size_t kPathSize = 4096;

// The key of a persona's state in its persona record file.
inline constexpr char kPersonaStateKey[] = "personastate=";
// The bit of the flags word that makes a persona.
inline constexpr int kPersonaBit = 0x20;

// Application UIDs: each user has a range of this many, its applications' from the offset on.
inline constexpr uid_t kUidsPerUser = 100000;
inline constexpr uid_t kFirstApplicationOffset = 10000;

// A user's record file, where the library opens it.
inline std::string recordPath(int userId) {
    return std::string(kUsersDir) + "/" + std::to_string(userId) + ".xml";
}

}  // namespace vestro::tool
