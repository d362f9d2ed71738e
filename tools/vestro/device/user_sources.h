// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/scanned_ids.h"

namespace vestro::tool {

// What the device's sources say about its users, each read as the library reads it.
struct UserSources {
    std::set<int> recordFiles;            // the users whose record file is in the users directory
    std::optional<std::string> userinfo;  // the userinfo property as the library sees it, if set
    std::vector<int> userinfoIds;         // the IDs of its entries, in list order
    ScannedIds personas;                  // what scanZelkPersonas lists
};

// Lists the record files, reads the userinfo property and asks the library for its personas.
UserSources readUserSources();

// The persona list as scanLegacyPersonas reads it, in file order.
ScannedIds readPersonaList();

// Every user that the sources know of, sorted: the record files, the entries of the userinfo
// property, and the personas that the library lists.
std::vector<int> allUserIds(const UserSources& sources);

// Said where no source knows of any user; of the live device, with where a host's users are.
inline constexpr char kNoUserFound[] = "no user found";
inline constexpr char kNoUserOnAHost[] = "no user found (on a host, give --device DIR)";

}  // namespace vestro::tool
