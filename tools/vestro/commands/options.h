// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/exit_status.h"

namespace vestro::tool {

struct Options;

// The options that a command takes, besides -h and -V, which every command takes.
inline constexpr unsigned kTakesDevice = 1 << 0;     // --device DIR
inline constexpr unsigned kTakesLog = 1 << 1;        // --log
inline constexpr unsigned kTakesJson = 1 << 2;       // --json
inline constexpr unsigned kTakesRecursive = 1 << 5;  // -r
inline constexpr unsigned kTakesSummary = 1 << 4;    // --summary

// How many arguments follow a command's name, and how its refusal words them: "user takes one
// user ID, not 2".
struct CommandArguments {
    size_t min = 0;
    size_t max = 0;
    const char* takes = "no arguments";
};

// One command of the tool: the one place that knows it. Parsing, dispatch, the usage lines, the
// help and the completion's list of commands all come from the rows of commandTable().
struct Command {
    const char* name;
    const char* synopsis;  // after "vestro ": "[--device DIR] [--log] user ID [--json]"
    const char* summary;   // vestro help's line; vestro(1) describes the command in full
    CommandArguments arguments;
    unsigned options;  // kTakesDevice, kTakesLog, kTakesJson, kTakesRecursive, kTakesSummary
    // Reads the command's arguments, shows the device where it takes one, and answers. Returns the
    // exit status.
    int (*run)(const Options& options);
    // The exit status where standard output cannot be written.
    int outputFailure = kFailure;
};

// What the command line asks for.
struct Options {
    std::string device;      // --device DIR: a snapshot instead of the live system
    bool log = false;        // --log: show the library's log lines
    bool json = false;       // --json: the answer as JSON
    bool recursive = false;  // -r: diff pairs the snapshots of two directories by name
    bool summary = false;    // --summary: how many of each kind, instead of each
    bool version = false;
    const Command* command = nullptr;  // none for --version
    // What follows the command: for call, FUNCTION ARG...; for user, the ID; for help, the topic.
    std::vector<std::string> arguments;
};

// "usage: vestro " and the command's synopsis.
std::string usageLine(const Command& command);

// The line shown after a usage error that names no command.
inline constexpr char kUsage[] =
        "usage: vestro [--device DIR] [--log] COMMAND [ARG...] [--json] (vestro help lists the "
        "commands)";

// Reads the arguments after the program's name, for the given commands (one of them named
// "help"). Options may stand anywhere before "--"; an argument that begins with "-" and a digit
// is a number, not an option. -h or --help asks for the help of the command given, if any. On a
// line that cannot be read, returns false, says why and, where the command is known, leaves it in
// options->command for its usage line.
bool parseOptions(const std::vector<std::string>& args, std::span<const Command> commands,
                  Options* options, std::string* why);

}  // namespace vestro::tool
