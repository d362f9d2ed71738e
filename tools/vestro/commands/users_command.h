// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/fleet_run.h"
#include "commands/options.h"

namespace vestro::tool {

// What users answers on the device shown: every user found, and what the library answers.
int askUsers(const Options& options, DeviceAnswers* answers);

// vestro users, on the live device or on each snapshot. Returns the exit status.
int runUsers(const Options& options);

// The columns of users' table.
CommandColumns usersColumns();

}  // namespace vestro::tool
