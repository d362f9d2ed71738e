// SPDX-License-Identifier: Apache-2.0
#include "commands/command_table.h"

#include <stdio.h>

#include <limits>

#include "commands/call_command.h"
#include "commands/check_command.h"
#include "commands/diff_command.h"
#include "commands/exit_status.h"
#include "commands/help_command.h"
#include "commands/snapshot_command.h"
#include "commands/storage_command.h"
#include "commands/user_command.h"
#include "commands/users_command.h"
#include "device/snapshot.h"
#include "output/log_capture.h"

namespace vestro::tool {
namespace {

constexpr unsigned kReads = kTakesDevice | kTakesLog | kTakesJson;
constexpr size_t kAny = std::numeric_limits<size_t>::max();

constexpr Command kCommands[] = {
        {"users",
         "[--device DIR] [--log] users [--json]",
         "every user found, and what the library answers",
         {},
         kReads,
         runUsers},
        {"storage",
         "[--device DIR] [--log] storage [--json]",
         "sdcardfs, file-based and device encryption (ODE)",
         {},
         kReads,
         runStorage},
        {"check",
         "[--device DIR] [--log] check [--json]",
         "what is inconsistent in the users, personas, storage",
         {},
         kReads,
         runCheck},
        {"user",
         "[--device DIR] [--log] user ID [--json]",
         "everything about one user, from every source",
         {1, 1, "one user ID"},
         kReads,
         runUser},
        {"call",
         "[--device DIR] [--log] call FUNCTION [ARG...] [--json]",
         "calls one function of the library, shows its outcome",
         {0, kAny, ""},
         kReads,
         runCall},
        {"snapshot",
         "[--device SRC] snapshot DIR",
         "writes what --device reads to the new directory DIR",
         {1, 1, "one directory"},
         kTakesDevice,
         runSnapshot},
        {"diff",
         "diff [-r] A B [--json] [--summary]",
         "what differs between the snapshots A and B, or under -r their snapshots by name",
         {2, 2, "two snapshot directories"},
         kTakesJson | kTakesRecursive | kTakesSummary,
         runDiff,
         kUsageError},
        {"help",
         "help [COMMAND | CHECK]",
         "this text, or the help of one command or one check",
         {0, 1, "at most one command or check"},
         0,
         runHelp},
};

}  // namespace

std::span<const Command> commandTable() {
    return kCommands;
}

int usageError(const Command& command, const std::string& why) {
    fprintf(stderr, "vestro: %s\n%s\n", why.c_str(), usageLine(command).c_str());
    return kUsageError;
}

void sayError(const std::string& why) {
    fprintf(stderr, "vestro: %s\n", why.c_str());
}

bool showDevice(const Options& options) {
    if (options.log) keepLogLines();
    std::string why;
    if (options.device.empty() || enterSnapshot(options.device, &why)) return true;
    sayError(why);
    return false;
}

}  // namespace vestro::tool
