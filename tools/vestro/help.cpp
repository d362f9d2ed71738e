// SPDX-License-Identifier: Apache-2.0
#include <string_view>

#include "checks.h"
#include "commands.h"
#include "options.h"

namespace vestro::tool {
namespace {

// One command: its line, its entry in the overview, and its own help.
struct CommandHelp {
    const char* name;
    const char* synopsis;  // after "vestro [--device DIR] [--log] "
    const char* summary;   // the overview's entry, its lines indented to the column
    const char* details;   // vestro help COMMAND, after the usage line
};

constexpr CommandHelp kCommands[] = {
        {"users", "users [--json]",
         "every user found (record files, the userinfo property, the personas the library\n"
         "             lists): ID, flags, attributes, kinds, and for personas the lock state and "
         "the\n"
         "             external SD card right",
         R"(Every user that a source names: the record files in /data/system/users, the entries of
the userinfo property and the personas that scanZelkPersonas lists, sorted by ID. For each one:
getUserFlags and getUserAttributes in hex, the kinds that the library's predicates answer yes to,
and for personas isPersonaSuperLocked (0 reads as super-locked) and canUseExtSdcard for the
user's first application UID.

--json: an array of {"id", "flags", "attributes", "kinds", "superLocked", "extSdcard"}: the words
as unsigned numbers, kinds an array of names, the last two true or false for personas and null
for every other user (extSdcard also for a persona past 42949, which has no application UID).
)"},
        {"storage", "storage [--json]", "sdcardfs, file-based encryption and the ODE state",
         R"(isSdcardfsEnabled, isFBESupported and isOdeInProgress, with what each answer means.

--json: {"sdcardfs", "fileBasedEncryption", "odeInProgress"}, each true or false.
)"},
        {"check", "check [--json]",
         "what is inconsistent in the users, personas and storage, found by the checks below:\n"
         "             one finding a line, SEVERITY CHECK USER MESSAGE (\"-\" for no one user), "
         "sorted by\n"
         "             user then check; exits with 0 when no finding is a warning or an error, 1 "
         "when one\n"
         "             is (or the device cannot be read), 2 for bad usage",
         R"(What is inconsistent in the device's users, personas and storage: one finding a line,
SEVERITY CHECK USER MESSAGE ("-" for a finding about no one user), sorted by user, then by check.
Exits with 0 when no finding is a warning or an error, 1 when one is (or the device cannot be
read). vestro help CHECK describes one check.

--json: an array of {"check", "severity", "user", "message", ...}, the user null for no one user,
and beside them the facts that the finding names, the same keys for every finding of one check.
)"},
        {"user", "user ID [--json]",
         "everything about one user, from every source: the record file, the userinfo entry,\n"
         "             the persona sources and record file, the answers, storage and findings",
         R"(Everything about one user, from every source: the record file and what getUserFlagsXml
and getUserAttributes read from it (or that it is missing), the userinfo property's entry, which
source getUserFlags took its answer from, the kinds, whether the persona list and
scanZelkPersonas list the user, the persona record file and isPersonaSuperLocked, canUseExtSdcard
for the first application UID, the user's storage mount points and check's findings about it.
Exits as check would for this user alone: 0, or 1 when a finding is a warning or an error.

--json: one object {"id", "knownFrom", "recordFile", "recordFileOpens", "getUserFlagsXml",
"getUserAttributes", "userinfoEntry", "getUserFlags", "flagsSource", "kinds", "personaList",
"scanZelkPersonas", "personaRecordFile", "personaRecordFileOpens", "isPersonaSuperLocked",
"canUseExtSdcard", "uid", "storage", "findings"}: null where a value does not apply, findings as
check --json gives them.
)"},
        {"call", "call FUNCTION [ARG...] [--json]",
         "calls one function of the library; prints its return value on the first line,\n"
         "             then what it filled in",
         R"(Calls one function of the library and prints its return value alone on the first line,
then what the function filled in, one "name: value" a line. Without --device it acts on the live
system: umount_sub_dirs really unmounts, and on a device restoreCon really relabels.

--json: {"function", "result", ...}: the return value (parse_mac: a string or null) and each
filled-in output under its name (ids an array, texts as strings, errno a number). With --log the
log lines then go to standard error.

Functions:
)"},
        {"help", "help [COMMAND | CHECK]", "this text, or the help of one command or one check",
         R"(The overview of the commands, options, checks and functions; with a command or a check,
its own help. vestro COMMAND --help and -h give the same.
)"},
};

std::string commandUsage(const CommandHelp& command) {
    // help reads no device: it takes none of the options.
    const bool options = command.name != std::string_view("help");
    return std::string("usage: vestro ") + (options ? "[--device DIR] [--log] " : "") +
           command.synopsis;
}

std::string functionLines() {
    std::string text;
    for (const LibraryFunction& function : libraryFunctions()) {
        text += "  " + callUsage(function).substr(sizeof("vestro call ") - 1) + "\n";
    }
    return text;
}

std::string checkEntry(const Check& check) {
    return std::string("  ") + check.name + " (" + severityName(check.severity) + ")\n      " +
           check.summary + "\n      JSON facts: " + check.facts + "\n";
}

}  // namespace

// Both --version and the end of the overview print this.
std::string versionText() {
    return std::string("vestro ") + VESTRO_VERSION;
}

std::string helpText() {
    std::string text = std::string(kUsage) + "\n\n" + versionText() +
                       R"( asks libvestro, as any caller would, about the device's users and
storage: on the device itself, or with --device about a snapshot taken from one.

Commands:
)";
    for (const CommandHelp& command : kCommands) {
        std::string name = command.name;
        if (name == "user") name = "user ID";
        text += "  " + name + std::string(11 - name.size(), ' ') + command.summary + "\n";
    }
    text += R"(
Options:
  --device DIR   answers from the snapshot in DIR: DIR/data/system/users, DIR/properties
                 (getprop's output, or key=value lines) and, if present, DIR/proc/mounts, shown
                 read-only at the device's paths in a private mount namespace; a snapshot that
                 holds anything but directories and regular files (a link, a FIFO, a device
                 node) is refused
  --log          shows the library's log lines, with buffer and priority: after the outcome of
                 call, on standard error for the other commands and with --json (dropped
                 otherwise)
  --json         users, storage, check, user and call as JSON (vestro help COMMAND gives each
                 shape)
  -h, --help     the help of the command given, or this text
  -V, --version  prints the tool's name and version

Checks (vestro check):
)";
    for (const Check& check : allChecks()) text += checkEntry(check);
    text += "\nFunctions (vestro call NAME ARG...):\n" + functionLines();
    text += R"(
Numbers are decimal or 0x hex, with an optional sign: USER_ID -2147483648 to 2147483647,
UID 0 to 4294967295, CAPACITY (of the ID array) 0 to 65536, SIZE (of the buffer) 0 to 1048576.
Texts are passed as given; the fields of dump_mac hold at most 127 bytes, and an argument that
begins with "-" and no digit needs "--" before it. FILE is opened read-only by the tool.
)";
    return text;
}

bool topicHelp(const std::string& topic, std::string* text) {
    for (const CommandHelp& command : kCommands) {
        if (topic != command.name) continue;
        *text = commandUsage(command) + "\n\n" + command.details;
        if (topic == "call") *text += functionLines();
        if (topic == "check") {
            *text += "\nChecks:\n";
            for (const Check& check : allChecks()) *text += checkEntry(check);
        }
        return true;
    }
    for (const Check& check : allChecks()) {
        if (topic != check.name) continue;
        *text = "vestro check finds:\n" + checkEntry(check);
        return true;
    }
    return false;
}

}  // namespace vestro::tool
