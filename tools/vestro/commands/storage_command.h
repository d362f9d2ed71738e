// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/fleet_run.h"
#include "commands/options.h"

namespace vestro::tool {

// What storage answers on the device shown: the storage. Returns the exit status.
int askStorage(const Options& options, DeviceAnswers* answers);

// vestro storage: the storage and encryption answers. Returns the exit status.
int runStorage(const Options& options);

}  // namespace vestro::tool
