#pragma once

#include <string>
#include <vector>

namespace vestro::tool {

// What the command line asks for.
struct Options {
    std::string device;                  // --device DIR: a snapshot instead of the live system
    bool log = false;                    // --log: show the library's log lines
    bool json = false;                   // --json: users, storage and check as JSON
    std::string command;                 // "users", "storage", "check", "call", "help" or "version"
    std::vector<std::string> arguments;  // what follows the command: for call, FUNCTION ARG...
};

// The one-line summary of the command line, shown after every usage error.
inline constexpr char kUsage[] =
        "usage: vestro [--device DIR] [--log] "
        "{users [--json] | storage [--json] | check [--json] | call FUNCTION [ARG...] | help}";

// Reads the arguments after the program's name. Options may stand anywhere before "--"; an
// argument that begins with "-" and a digit is a number, not an option. On a line that cannot be
// read, returns false and says why.
bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* why);

}  // namespace vestro::tool
