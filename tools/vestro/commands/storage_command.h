// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro storage: the storage and encryption answers. Returns the exit status.
int runStorage(const Options& options);

}  // namespace vestro::tool
