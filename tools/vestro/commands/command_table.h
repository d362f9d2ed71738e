// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>

#include "commands/options.h"

namespace vestro::tool {

// Every command of the tool, one row each, in the order that the help lists them.
std::span<const Command> commandTable();

// What the commands share: a usage error, said with the command's usage line (returns
// kUsageError); a line on standard error; and the device shown where --device names a snapshot,
// with the library's log kept for --log (false, said, where the snapshot cannot be shown).
int usageError(const Command& command, const std::string& why);
void sayError(const std::string& why);
bool showDevice(const Options& options);

}  // namespace vestro::tool
