// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/report.h"

namespace vestro::tool {

// What the library answers about one user.
struct UserReport {
    int id = 0;
    int flags = 0;
    int attributes = 0;
    std::vector<std::string> kinds;  // "persona", "dual-app", ... in the order of the question
    bool persona = false;            // only a persona has the two answers below
    bool superLocked = false;
    // For the user's first application UID: none where no UID of the user's can be asked about.
    std::optional<bool> extSdcard;
};

// One row a user under a heading; every user object has the same keys, null where a value does
// not apply, and the words as unsigned numbers. The report makes its rows from users, which must
// outlive it.
Report usersReport(const std::vector<UserReport>& users);

}  // namespace vestro::tool
