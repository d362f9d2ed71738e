// SPDX-License-Identifier: Apache-2.0
#include "commands/options.h"

#include <ctype.h>

#include "output/printable.h"

namespace vestro::tool {
namespace {

constexpr std::string_view kDeviceOption = "--device";

bool isOption(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-' && !isdigit(static_cast<unsigned char>(arg[1]));
}

const Command* findCommand(std::span<const Command> commands, std::string_view name) {
    for (const Command& command : commands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// "--json goes with users, storage and call": the commands that take the option.
std::string goesWith(std::span<const Command> commands, const char* option, unsigned bit) {
    std::vector<std::string> names;
    for (const Command& command : commands) {
        if ((command.options & bit) != 0) names.push_back(command.name);
    }
    std::string text = std::string(option) + " goes with ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

bool argumentsFit(const Command& command, size_t given, std::string* why) {
    const CommandArguments& arguments = command.arguments;
    if (given >= arguments.min && given <= arguments.max) return true;
    *why = std::string(command.name) + " takes " + arguments.takes;
    // "takes one user ID, not 2": where the count is exact, the count given too.
    if (arguments.min == arguments.max && arguments.min > 0)
        *why += ", not " + std::to_string(given);
    return false;
}

}  // namespace

std::string usageLine(const Command& command) {
    return std::string("usage: vestro ") + command.synopsis;
}

bool parseOptions(const std::vector<std::string>& args, std::span<const Command> commands,
                  Options* options, std::string* why) {
    bool help = false;
    bool optionsEnded = false;
    unsigned given = 0;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (optionsEnded || !isOption(arg)) {
            positional.push_back(args[i]);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--log") {
            options->log = true;
            given |= kTakesLog;
        } else if (arg == "--json") {
            options->json = true;
            given |= kTakesJson;
        } else if (arg == "-r" || arg == "--recursive") {
            options->recursive = true;
            given |= kTakesRecursive;
        } else if (arg == "--summary") {
            options->summary = true;
            given |= kTakesSummary;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version" || arg == "-V") {
            options->version = true;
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
            given |= kTakesDevice;
        } else {
            *why = "unknown option " + quotedCut(args[i]);
            return false;
        }
    }

    const Command* helpCommand = findCommand(commands, "help");
    if (help) {
        // "vestro users --help" is "vestro help users"; "vestro help --help" the overview.
        options->command = helpCommand;
        options->arguments.clear();
        if (!positional.empty() && positional[0] != "help") {
            options->arguments.push_back(positional[0]);
        }
        return true;
    }
    if (options->version) return true;
    if (positional.empty()) {
        *why = "no command given";
        return false;
    }
    const Command* command = findCommand(commands, positional[0]);
    if (command == nullptr) {
        *why = "unknown command " + quotedCut(positional[0]);
        return false;
    }
    options->command = command;
    options->arguments.assign(positional.begin() + 1, positional.end());
    if (!argumentsFit(*command, options->arguments.size(), why)) return false;
    constexpr struct {
        unsigned bit;
        const char* name;
    } kOptionBits[] = {{kTakesDevice, "--device"},
                       {kTakesLog, "--log"},
                       {kTakesJson, "--json"},
                       {kTakesRecursive, "-r"},
                       {kTakesSummary, "--summary"}};
    for (auto [bit, name] : kOptionBits) {
        if ((given & bit) != 0 && (command->options & bit) == 0) {
            *why = goesWith(commands, name, bit);
            return false;
        }
    }
    return true;
}

}  // namespace vestro::tool
