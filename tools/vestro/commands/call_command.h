// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro call FUNCTION ARG...: one call of a library function, and its outcome. Returns the exit
// status.
int runCall(const Options& options);

}  // namespace vestro::tool
