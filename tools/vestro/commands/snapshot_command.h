// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro snapshot DIR: writes what --device reads to DIR. Returns the exit status.
int runSnapshot(const Options& options);

}  // namespace vestro::tool
