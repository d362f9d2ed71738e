// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro users: every user found, and what the library answers. Returns the exit status.
int runUsers(const Options& options);

}  // namespace vestro::tool
