// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "device/user_sources.h"

namespace vestro::tool {

// What vestro check looks at: the sources of users, and the mount points of the mount table.
struct DeviceState {
    UserSources sources;
    std::vector<int> personaList;          // scanLegacyPersonas, whether the property is set or not
    bool personaListCut = false;           // it listed more than kMaxScannedIds
    std::vector<std::string> mountPoints;  // of /proc/mounts, in table order
    std::set<int> known;     // every user that a source names: the record files, the userinfo
                             // property, scanZelkPersonas and the persona list
    std::set<int> personas;  // what callers take for personas: the users that scanZelkPersonas
                             // lists (dual-app IDs aside) and those that pass the persona test
};

// Whether a list of IDs holds id.
inline bool contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Reads the sources as the library reads them. On a mount table that cannot be read, returns
// false with why.
bool readDeviceState(DeviceState* state, std::string* why);

// Whether the file holds a persona state that isPersonaSuperLocked can read: the same reading,
// line by line up to the first line with the key.
bool holdsPersonaState(int fd);

// The persona record file's path, as getUserXmlPath gives it.
std::string personaRecordPath(int userId);

}  // namespace vestro::tool
