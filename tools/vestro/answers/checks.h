// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "answers/findings.h"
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

// What a check found about one user (or, with no user, about the device).
struct Flagged {
    std::optional<int> user;
    std::string message;
    std::vector<JsonMember> facts;  // the same keys for every finding of one check
};

// One check: a kind of inconsistency, and the function that finds each case of it.
struct Check {
    const char* name;
    Severity severity;
    const char* summary;  // what it finds, for vestro help
    const char* facts;    // the keys that each finding's JSON has beside the four of every finding
    std::vector<Flagged> (*find)(const DeviceState& state);
};

// Every check, in the order in which the findings about one user are shown.
std::span<const Check> allChecks();

// The findings of every check, sorted by user (those about no one user first), then by check;
// with onlyAbout, those about that user alone.
std::vector<Finding> runChecks(const DeviceState& state, std::optional<int> onlyAbout = {});

}  // namespace vestro::tool
