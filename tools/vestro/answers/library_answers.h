// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the library answers about the device, gathered as typed results for the reports of users,
// storage and user, and for diff.

#include <vector>

#include "answers/checks.h"
#include "answers/user_details.h"
#include "device/user_sources.h"
#include "output/report.h"

namespace vestro::tool {

// The storage and encryption state, as the library's functions return it.
StorageReport askAboutStorage();

// What users shows about one user.
UserReport askAboutUser(int userId);

// Everything about one user, from every source, and check's findings about it.
UserDetails gatherUserDetails(const DeviceState& state, int userId);

}  // namespace vestro::tool
