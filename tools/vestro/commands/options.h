// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/exit_status.h"
#include "output/report.h"

namespace vestro::tool {

struct Options;

// The options that a command takes, besides -h and -V, which every command takes.
inline constexpr unsigned kTakesDevice = 1 << 0;      // --device DIR, once
inline constexpr unsigned kTakesLog = 1 << 1;         // --log
inline constexpr unsigned kTakesJson = 1 << 2;        // --json, --json=lines
inline constexpr unsigned kTakesDevices = 1 << 3;     // --device many times, --devices-from, --null
inline constexpr unsigned kTakesSummary = 1 << 4;     // --summary
inline constexpr unsigned kTakesRecursive = 1 << 5;   // -r
inline constexpr unsigned kTakesJobs = 1 << 6;        // --jobs
inline constexpr unsigned kTakesNoHeadings = 1 << 7;  // -n, --noheadings
inline constexpr unsigned kTakesOutput = 1 << 8;      // -o, --output LIST

// How many arguments follow a command's name, and how its refusal words them: "user takes one
// user ID, not 2".
struct CommandArguments {
    size_t min = 0;
    size_t max = 0;
    const char* takes = "no arguments";
};

// The headings of the tables that a command prints and -o picks from: its own, and that of
// --summary where it has one.
struct CommandColumns {
    std::vector<std::string> table;
    std::vector<std::string> summary;
};

// One command of the tool: the one place that knows it. Parsing, dispatch, the usage lines, the
// help and the completion's list of commands all come from the rows of commandTable().
struct Command {
    const char* name;
    const char* synopsis;  // after "vestro ": "[--device DIR] [--log] user ID [--json]"
    const char* summary;   // vestro help's line; vestro(1) describes the command in full
    CommandArguments arguments;
    unsigned options;  // the kTakes bits above
    // Reads the command's arguments, shows the device where it takes one, and answers. Returns the
    // exit status.
    int (*run)(const Options& options);
    // The columns of its tables, for a command that takes -o: help lists them.
    CommandColumns (*columns)() = nullptr;
};

// What the command line asks for.
struct Options {
    // --device DIR, each in the order given: snapshots instead of the live system; then those
    // that --devices-from lists, once readDevicesFrom() has read them.
    std::vector<std::string> devices;
    std::string devicesFrom;     // --devices-from FILE, "-" for standard input
    bool nullSeparated = false;  // --null: the list's names end with NUL bytes, not newlines
    unsigned jobs = 0;           // --jobs N; 0 for the processors available
    bool log = false;            // --log: show the library's log lines
    bool json = false;           // --json: the answer as JSON
    bool jsonLines = false;      // --json=lines: a record a line
    bool summary = false;        // --summary: how many of each kind, instead of each
    bool recursive = false;      // -r: diff pairs the snapshots of two directories by name
    bool noHeadings = false;     // -n: a table without its heading line
    std::string output;          // -o LIST: the columns of a table, by their headings
    bool version = false;
    const Command* command = nullptr;  // none for --version
    // What follows the command: for call, FUNCTION ARG...; for user, the ID; for help, the topic.
    std::vector<std::string> arguments;
};

// The format that --json and --json=lines ask for.
Format outputFormat(const Options& options);

// How -n and -o show a table of these headings: -o's names are its columns' names, in any case.
// False, with why, for a name that is none of them.
bool tableStyle(const Options& options, const std::vector<std::string>& headings, TableStyle* style,
                std::string* why);
// A column's name as -o takes it and help lists it: its heading without blanks, in capitals.
std::string columnName(std::string_view heading);

// Adds the names that --devices-from lists to options->devices: one a line (NUL-terminated with
// --null), an empty one skipped. False, with why, where the list cannot be read or a line holds a
// NUL byte.
bool readDevicesFrom(Options* options, std::string* why);
// The same from a stream.
bool readDeviceList(FILE* in, bool nullSeparated, std::vector<std::string>* devices,
                    std::string* why);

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
