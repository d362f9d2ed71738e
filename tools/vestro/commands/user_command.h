// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro user ID: everything about one user. Returns the exit status.
int runUser(const Options& options);

}  // namespace vestro::tool
