// SPDX-License-Identifier: Apache-2.0
#pragma once

// The device's facts that the tool relies on where it reads or lists as the library does: paths,
// the library's buffer sizes, keys and bits. One place, so that a change on the device is one edit.

#include <stddef.h>
#include <sys/types.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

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
// The device's build identity, which a snapshot keeps after the library's properties (those set),
// so that it says which device and build it came from; the library reads none of them.
inline constexpr char kFingerprintProperty[] = "ro.build.fingerprint";
inline constexpr const char* kIdentityProperties[] = {
        kFingerprintProperty,
        "ro.product.model",
        "ro.build.version.release",
        "ro.build.version.sdk",
};
// When a snapshot was taken, in UTC ("2027-01-03T12:00:00Z"), kept after the build identity.
inline constexpr char kSnapshotTimeProperty[] = "vestro.snapshot.time";
inline constexpr char kSnapshotTimeFormat[] = "%Y-%m-%dT%H:%M:%SZ";

// Whether a snapshot's properties keep key: the library's, the build identity and the time. Their
// values keep one rule for line breaks (lineBreakRefusal).
inline bool keptInSnapshot(std::string_view key) {
    const auto in = [key](const auto& keys) {
        return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
    };
    return in(kLibraryProperties) || in(kIdentityProperties) || key == kSnapshotTimeProperty;
}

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
