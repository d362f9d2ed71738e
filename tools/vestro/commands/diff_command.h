// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro diff A B: what differs between two snapshots; diff -r A B, between the snapshots of two
// directories, paired by name. Returns the exit status.
int runDiff(const Options& options);

}  // namespace vestro::tool
