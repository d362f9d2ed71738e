// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>

#include "commands/options.h"

namespace vestro::tool {

// Every command of the tool, one row each, in the order that the help lists them.
std::span<const Command> commandTable();

// What the commands share: a usage error, said with the command's usage line (returns
// kTrouble), and a line on standard error.
int usageError(const Command& command, const std::string& why);
void sayError(const std::string& why);

}  // namespace vestro::tool
