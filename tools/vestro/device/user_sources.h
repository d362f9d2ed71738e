// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/device.h"

namespace vestro::tool {

// The most IDs the tool takes from one of the library's scans, as `call` allows for CAPACITY: far
// more than any device has. Where a scan lists more, the rest are left out, and that is said.
inline constexpr size_t kMaxScannedIds = 65536;

// The IDs that one of the library's scans lists, in its order, and whether it listed more than
// kMaxScannedIds (the rest left out).
struct ScannedIds {
    std::vector<int> ids;
    bool cut = false;
};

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

// Why a scan that listed more than kMaxScannedIds IDs may leave a user out: "lists more than ...".
std::string scanCutReason();
// The line said on standard error where scan listed more than kMaxScannedIds IDs.
std::string scanCutLine(const char* scan);

// Every user that the sources know of, sorted: the record files, the entries of the userinfo
// property, and the personas that the library lists.
std::vector<int> allUserIds(const UserSources& sources);

// Said on standard error where no source knows of any user.
inline constexpr char kNoUserFound[] = "vestro: no user found (on a host, give --device DIR)\n";

}  // namespace vestro::tool
