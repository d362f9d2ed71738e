// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/fleet_run.h"
#include "commands/options.h"

namespace vestro::tool {

// What check answers on the device shown: the findings of every check. Returns the exit status.
int askCheck(const Options& options, DeviceAnswers* answers);

// vestro check: the findings of every check. Returns the exit status.
int runCheck(const Options& options);

// The columns of check's tables: of the findings, and of --summary.
CommandColumns checkColumns();

}  // namespace vestro::tool
