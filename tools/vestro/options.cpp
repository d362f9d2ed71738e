// SPDX-License-Identifier: Apache-2.0
#include "options.h"

#include <ctype.h>

#include <string_view>

#include "printable.h"

namespace vestro::tool {
namespace {

// Turns the argument list into Options in one pass that separates options from positional
// arguments, then picks the command and checks its argument count and the options given against
// what it accepts. The bits in given record which command-dependent options were seen, since the
// command may come after them. Help and version return before those checks. On failure, why holds
// the message.
constexpr std::string_view kDeviceOption = "--device";

// A lone "-" and anything like "-5" count as arguments, so a negative number needs no "--" before
// it. The cast matters because isdigit is undefined for a negative char.
bool isOption(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-' && !isdigit(static_cast<unsigned char>(arg[1]));
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* why) {
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (optionsEnded || !isOption(arg)) {
            positional.push_back(args[i]);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--log") {
            options->log = true;
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version" || arg == "-V") {
            version = true;
        } else if (arg == kDeviceOption || arg.starts_with("--device=")) {
            if (arg == kDeviceOption) {
                if (++i == args.size()) {
                    *why = "--device needs a directory";
                    return false;
                }
                options->device = args[i];
            } else {
                options->device = arg.substr(kDeviceOption.size() + 1);
            }
            if (options->device.empty()) {
                *why = "--device needs a directory";
                return false;
            }
        } else {
            *why = "unknown option " + quotedCut(args[i]);
            return false;
        }
    }

    if (help) {
        // "vestro users --help" is "vestro help users"; "vestro help --help" the overview.
        options->command = "help";
        options->arguments.clear();
        if (!positional.empty() && positional[0] != "help") {
            options->arguments.push_back(positional[0]);
        }
        return true;
    }
    if (version) {
        options->command = "version";
        return true;
    }
    if (positional.empty()) {
        *why = "no command given";
        return false;
    }
    options->command = positional[0];
    options->arguments.assign(positional.begin() + 1, positional.end());
    const std::string& command = options->command;
    const bool report = command == "users" || command == "storage" || command == "check";
    if (!report && command != "user" && command != "call" && command != "help") {
        *why = "unknown command " + quotedCut(command);
        return false;
    }
    if (report && !options->arguments.empty()) {
        *why = command + " takes no arguments";
        return false;
    }
    if (command == "user" && options->arguments.size() != 1) {
        *why = "user takes one user ID, not " + std::to_string(options->arguments.size());
        return false;
    }
    if (command == "help" && options->arguments.size() > 1) {
        *why = "help takes at most one command";
        return false;
    }
    if (options->json && command == "help") {
        *why = "--json goes with users, storage, check, user and call";
        return false;
    }
    return true;
}

}  // namespace vestro::tool
