// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro check: the findings of every check. Returns the exit status.
int runCheck(const Options& options);

}  // namespace vestro::tool
