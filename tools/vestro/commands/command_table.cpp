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
         "Every user that a source names: the record files in /data/system/users, the entries of "
         "the userinfo property and the personas that scanZelkPersonas lists, sorted by ID. For "
         "each one: getUserFlags and getUserAttributes in hex, the kinds that the library's "
         "predicates answer yes to, and for personas isPersonaSuperLocked (0 reads as "
         "super-locked) and canUseExtSdcard for the user's first application UID.\n\n"
         "--json: an array of {\"id\", \"flags\", \"attributes\", \"kinds\", \"superLocked\", "
         "\"extSdcard\"}: the words as unsigned numbers (they are bit masks), kinds an array of "
         "names, the last two true or false for personas and null for every other user "
         "(extSdcard also for a persona past 42949, which has no application UID).",
         {},
         kReads,
         runUsers},
        {"storage",
         "[--device DIR] [--log] storage [--json]",
         "sdcardfs, file-based and device encryption (ODE)",
         "isSdcardfsEnabled, isFBESupported and isOdeInProgress (ODE: device encryption, as the "
         "library's log lines call it), "
         "with what each answer means.\n\n"
         "--json: {\"sdcardfs\", \"fileBasedEncryption\", \"odeInProgress\"}, each true or false.",
         {},
         kReads,
         runStorage},
        {"check",
         "[--device DIR] [--log] check [--json]",
         "what is inconsistent in the users, personas, storage",
         "What is inconsistent in the device's users, personas and storage, found by the checks: "
         "one finding a line, SEVERITY CHECK USER MESSAGE (\"-\" for a finding about no one "
         "user), sorted by user, then by check. Exits with 0 when no finding is a warning or an "
         "error, 1 when one is (or the device cannot be read). vestro help CHECK describes one "
         "check.\n\n"
         "--json: an array of {\"check\", \"severity\", \"user\", \"message\", ...}, the user null "
         "for no one user, and beside them the facts that the finding names, the same keys for "
         "every finding of one check: path the file or mount point, a function's name for the "
         "answer it gave (a word as an unsigned number), a source's name (userinfoProperty, "
         "personaList, scanZelkPersonas, scanLegacyPersonas) for whether it lists the user.",
         {},
         kReads,
         runCheck},
        {"user",
         "[--device DIR] [--log] user ID [--json]",
         "everything about one user, from every source",
         "Everything about one user, from every source: which sources know it, the record file "
         "and what getUserFlagsXml and getUserAttributes read from it (or that it is missing), "
         "the userinfo property's entry, the answer of getUserFlags and the source it took it "
         "from, the kinds, whether the persona list and scanZelkPersonas list the user, the "
         "persona record file and isPersonaSuperLocked, canUseExtSdcard for its first "
         "application UID (a sentence, and null in JSON, for a user without one), the user's "
         "storage mount points and check's findings about it. Exits "
         "as check would for this user alone: 0, or 1 when a finding is a warning or an error.\n\n"
         "--json: one object {\"id\", \"knownFrom\", \"recordFile\", \"recordFileOpens\", "
         "\"getUserFlagsXml\", \"getUserAttributes\", \"userinfoEntry\", \"getUserFlags\", "
         "\"flagsSource\", \"kinds\", \"personaList\", \"scanZelkPersonas\", "
         "\"personaRecordFile\", \"personaRecordFileOpens\", \"isPersonaSuperLocked\", "
         "\"canUseExtSdcard\", \"uid\", \"storage\", \"findings\"}: null where a value does not "
         "apply, the findings as check --json gives them.",
         {1, 1, "one user ID"},
         kReads,
         runUser},
        {"call",
         "[--device DIR] [--log] call FUNCTION [ARG...] [--json]",
         "calls one function of the library, shows its outcome",
         "Calls one function of the library and prints its return value alone on the first line, "
         "then what the function filled in, one \"name: value\" a line. Without --device it acts "
         "on the live system: umount_sub_dirs really unmounts, and on a device restoreCon really "
         "relabels.\n\n"
         "--json: {\"function\", \"result\", ...}: the return value (parse_mac: a string or "
         "null) and each filled-in output under its name (ids an array, texts as strings, errno "
         "a number). With --log the log lines then go to standard error.",
         {0, kAny, ""},
         kReads,
         runCall},
        {"snapshot",
         "[--device SRC] snapshot DIR",
         "writes what --device reads to the new directory DIR",
         "Writes to DIR what --device reads, from the live device or, with --device, from the "
         "snapshot SRC as the tool shows it: the record files, persona record files and persona "
         "list of /data/system/users, the properties that the library reads in getprop's "
         "\"[key]: [value]\" form, and the mount table as proc/mounts (where SRC has none, none). "
         "DIR must not exist or must be empty; otherwise nothing is written. The snapshot is "
         "written beside DIR under a temporary name and renamed to DIR when whole, so a run that "
         "fails or is interrupted leaves nothing behind. Files are 0644 and directories 0755, "
         "owned by the caller; the limits of --device hold for what is written, and a snapshot "
         "beyond them is not written.",
         {1, 1, "one directory"},
         kTakesDevice,
         runSnapshot},
        {"diff",
         "diff A B [--json]",
         "what differs between the snapshots A and B",
         "What differs between the snapshots A and B, each read as --device reads it: the users "
         "added and removed; for each user in both, every answer of users that differs (flags, "
         "attributes, kinds, superLocked, extSdcard) and the sources that know the user (record "
         "file, userinfo property, scanZelkPersonas), with both values; the storage answers that "
         "differ; and the findings of check that appeared and that went. One line a change: "
         "CHANGE USER WHAT and the answer in A and in B (\"A -> B\"), or the finding. Exits as "
         "diff(1) does: 0, "
         "printing nothing, when nothing differs, 1 when something does, 2 for bad usage or a "
         "snapshot that cannot be read.\n\n"
         "--json: an array of {\"change\", \"user\", \"what\", \"a\", \"b\"}, one object a "
         "change: change one of user-added, user-removed, user-changed, storage-changed, "
         "finding-appeared, finding-went; user the ID or null; what the answer's key as users "
         "--json and storage --json name it, sources, or the finding's check; a and b the values "
         "as those give them (sources an array of names, a finding as check --json gives it), "
         "null where there is none.",
         {2, 2, "two snapshot directories"},
         kTakesJson,
         runDiff},
        {"help",
         "help [COMMAND | CHECK]",
         "this text, or the help of one command or one check",
         "The commands and options; with a command or a check, its own help. vestro COMMAND "
         "--help and -h give the same.",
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
