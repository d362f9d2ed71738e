// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

namespace vestro::tool {

// What the command line asks for.
struct Options {
    std::string device;   // --device DIR: a snapshot instead of the live system
    bool log = false;     // --log: show the library's log lines
    bool json = false;    // --json: the answer as JSON
    std::string command;  // "users", "storage", "check", "user", "call", "help" or "version"
    // What follows the command: for call, FUNCTION ARG...; for user, the ID; for help, the topic.
    std::vector<std::string> arguments;
};

// The one-line summary of the command line, shown after every usage error.
inline constexpr char kUsage[] =
        "usage: vestro [--device DIR] [--log] "
        "{users | storage | check | user ID | call FUNCTION [ARG...]} [--json], "
        "or vestro help [COMMAND]";

// Reads the arguments after the program's name. Options may stand anywhere before "--"; an
// argument that begins with "-" and a digit is a number, not an option. -h or --help asks for the
// help of the command given, if any. On a line that cannot be read, returns false and says why.
bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* why);

}  // namespace vestro::tool
