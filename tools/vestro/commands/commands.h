// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>
#include <vector>

#include "commands/options.h"

namespace vestro::tool {

// Every command of the tool, one row each, in the order that the help lists them.
std::span<const Command> commandTable();

// The commands' runs, one file each: each reads its arguments, shows the device where it takes
// one, answers, and returns the exit status.
int runUsers(const Options& options);
int runStorage(const Options& options);
int runCheck(const Options& options);
int runUser(const Options& options);
int runCall(const Options& options);
int runSnapshot(const Options& options);
int runDiff(const Options& options);
int runHelp(const Options& options);

// What the commands share: a usage error, said with the command's usage line (returns
// kUsageError); a line on standard error; and the device shown where --device names a snapshot,
// with the library's log kept for --log (false, said, where the snapshot cannot be shown).
int usageError(const Command& command, const std::string& why);
void sayError(const std::string& why);
bool showDevice(const Options& options);

// The kinds of user that the library's predicates answer yes to, in the order of the questions.
std::vector<std::string> userKinds(int userId);

// "vestro --version": the tool's name and version, the project's.
std::string versionText();

}  // namespace vestro::tool
