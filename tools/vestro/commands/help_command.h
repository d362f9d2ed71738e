// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "commands/options.h"

namespace vestro::tool {

// vestro help [TOPIC]: the overview, or the help of a command or a check. Returns the exit status.
int runHelp(const Options& options);

// "vestro --version": the tool's name and version, the project's.
std::string versionText();

}  // namespace vestro::tool
