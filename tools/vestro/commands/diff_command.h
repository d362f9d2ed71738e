// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "commands/options.h"

namespace vestro::tool {

// vestro diff A B: what differs between two snapshots; diff -r A B, between the snapshots of two
// directories, paired by name. Returns the exit status.
int runDiff(const Options& options);

// The columns of diff's tables: of the changes (under -r after SNAPSHOT), and of --summary.
CommandColumns diffColumns();

}  // namespace vestro::tool
