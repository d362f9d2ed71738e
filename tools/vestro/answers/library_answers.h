// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the library answers about the device, gathered as typed results for the reports of users,
// storage and user, and for diff.

#include <string>
#include <vector>

#include "answers/checks.h"
#include "answers/storage_report.h"
#include "answers/user_details.h"
#include "answers/users_report.h"
#include "device/device_state.h"

namespace vestro::tool {

// What users shows about one user.
UserReport askAboutUser(int userId);

// The kinds of user that the library's predicates answer yes to, in the order of the questions.
std::vector<std::string> userKinds(int userId);

// Every kind of user that userKinds() names, in its order.
std::vector<std::string> allUserKinds();

// The storage and encryption state, as the library's functions return it.
StorageReport askAboutStorage();

// Everything about one user, from every source, and check's findings about it.
UserDetails gatherUserDetails(const DeviceState& state, int userId);

}  // namespace vestro::tool
