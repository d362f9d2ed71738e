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

namespace vestro::tool {
namespace {

constexpr unsigned kReads = kTakesDevice | kTakesDevices | kTakesJobs | kTakesLog | kTakesJson;
constexpr size_t kAny = std::numeric_limits<size_t>::max();

constexpr Command kCommands[] = {
        {"users",
         "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] users [-n] "
         "[-o LIST] [--json[=lines]]",
         "every user found, and what the library answers",
         {},
         kReads | kTakesNoHeadings | kTakesOutput,
         runUsers,
         usersColumns},
        {"storage",
         "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] storage [-n] "
         "[--json[=lines]]",
         "sdcardfs, file-based and device encryption (ODE)",
         {},
         kReads | kTakesNoHeadings,
         runStorage},
        {"check",
         "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] check [--summary] "
         "[-n] [-o LIST] [--json[=lines]]",
         "what is inconsistent in the users, personas, storage",
         {},
         kReads | kTakesSummary | kTakesNoHeadings | kTakesOutput,
         runCheck,
         checkColumns},
        {"user",
         "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] user ID "
         "[--json[=lines]]",
         "everything about one user, from every source",
         {1, 1, "one user ID"},
         kReads,
         runUser},
        {"call",
         "[--device DIR]... [--devices-from FILE] [--null] [--jobs N] [--log] call FUNCTION "
         "[ARG...] "
         "[--json[=lines]]",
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
         "diff [-r] [--jobs N] A B [--summary] [-n] [-o LIST] [--json[=lines]]",
         "what differs between the snapshots A and B, or under -r their snapshots by name",
         {2, 2, "two snapshot directories"},
         kTakesJson | kTakesRecursive | kTakesSummary | kTakesJobs | kTakesNoHeadings |
                 kTakesOutput,
         runDiff,
         diffColumns},
        {"help",
         "help [COMMAND | CHECK | FUNCTION]",
         "this text, or the help of one command, one check or one function",
         {0, 1, "at most one command, check or function"},
         0,
         runHelp},
};

}  // namespace

std::span<const Command> commandTable() {
    return kCommands;
}

int usageError(const Command& command, const std::string& why) {
    fprintf(stderr, "vestro: %s\n%s\n", why.c_str(), usageLine(command).c_str());
    return kTrouble;
}

void sayError(const std::string& why) {
    fprintf(stderr, "vestro: %s\n", why.c_str());
}

}  // namespace vestro::tool
