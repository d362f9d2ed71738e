// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/fleet_run.h"
#include "commands/options.h"

namespace vestro::tool {

// What user answers on the device shown: everything about one user (the ID of options' arguments).
// Returns the exit status.
int askUser(const Options& options, DeviceAnswers* answers);

// vestro user ID: everything about one user. Returns the exit status.
int runUser(const Options& options);

}  // namespace vestro::tool
