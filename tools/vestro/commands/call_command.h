// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/fleet_run.h"
#include "commands/options.h"

namespace vestro::tool {

// What call answers on the device shown: what the call of options' arguments gives. Returns the
// exit status.
int askCall(const Options& options, DeviceAnswers* answers);

// vestro call FUNCTION ARG...: one call of a library function, and its outcome. Returns the exit
// status.
int runCall(const Options& options);

}  // namespace vestro::tool
