// SPDX-License-Identifier: Apache-2.0
#include "commands/options.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "commands/fleet_runner.h"

#include "output/printable.h"

namespace vestro::tool {
namespace {

constexpr std::string_view kDeviceOption = "--device";

// An option's value: the next argument (--jobs 4) or what follows "=" (--jobs=4). False where
// there is none, or it is empty.
bool optionValue(const std::vector<std::string>& args, size_t* i, std::string_view name,
                 std::string* value) {
    const std::string_view arg = args[*i];
    if (arg == name) {
        if (*i + 1 == args.size()) return false;
        *value = args[++*i];
    } else {
        *value = arg.substr(name.size() + 1);
    }
    return !value->empty();
}

bool isOptionNamed(std::string_view arg, std::string_view name) {
    return arg == name ||
           (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

bool parseJobs(const std::string& text, unsigned* jobs) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *jobs);
    return error == std::errc() && end == text.data() + text.size() && *jobs >= 1 &&
           *jobs <= kMostChildren;
}

// The options that set a flag, each with the bit of the commands that take it.
struct Flag {
    std::string_view name;
    bool Options::*set;
    unsigned bit;
};
constexpr Flag kFlags[] = {
        {"--log", &Options::log, kTakesLog},
        {"--json", &Options::json, kTakesJson},
        {"--summary", &Options::summary, kTakesSummary},
        {"--null", &Options::nullSeparated, kTakesDevices},
        {"-r", &Options::recursive, kTakesRecursive},
        {"--recursive", &Options::recursive, kTakesRecursive},
        {"-n", &Options::noHeadings, kTakesNoHeadings},
        {"--noheadings", &Options::noHeadings, kTakesNoHeadings},
};

const Flag* findFlag(std::string_view arg) {
    for (const Flag& flag : kFlags) {
        if (arg == flag.name) return &flag;
    }
    return nullptr;
}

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

Format outputFormat(const Options& options) {
    if (options.jsonLines) return Format::kJsonLines;
    return options.json ? Format::kJson : Format::kTable;
}

std::string columnName(std::string_view heading) {
    std::string name;
    for (char c : heading) {
        if (c != ' ') name += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

bool tableStyle(const Options& options, const std::vector<std::string>& headings, TableStyle* style,
                std::string* why) {
    style->headings = !options.noHeadings;
    style->columns.clear();
    if (options.output.empty()) return true;
    std::string_view list = options.output;
    while (true) {
        const size_t comma = list.find(',');
        const std::string name = columnName(list.substr(0, comma));
        size_t column = 0;
        while (column < headings.size() && columnName(headings[column]) != name) ++column;
        if (column == headings.size()) {
            const std::string command = options.command->name;
            *why = command + " has no column " + quotedCut(std::string(list.substr(0, comma))) +
                   " for -o" +
                   (name == "SNAPSHOT" ? ": the SNAPSHOT of many snapshots is always first"
                                       : " (vestro help " + command + " lists the columns)");
            return false;
        }
        style->columns.push_back(column);
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

bool readDeviceList(FILE* in, bool nullSeparated, std::vector<std::string>* devices,
                    std::string* why) {
    char* line = nullptr;
    size_t size = 0;
    bool read = true;
    for (size_t number = 1;; ++number) {
        errno = 0;
        ssize_t length = getdelim(&line, &size, nullSeparated ? '\0' : '\n', in);
        if (length < 0) {
            if (ferror(in) != 0) {
                *why = strerror(errno != 0 ? errno : EIO);
                read = false;
            }
            break;
        }
        if (line[length - 1] == (nullSeparated ? '\0' : '\n')) --length;
        const std::string_view name(line, static_cast<size_t>(length));
        if (name.find('\0') != std::string_view::npos) {
            *why = "line " + std::to_string(number) +
                   " holds a NUL byte (--null reads a list of such names)";
            read = false;
            break;
        }
        if (!name.empty()) devices->emplace_back(name);
    }
    free(line);
    return read;
}

bool readDevicesFrom(Options* options, std::string* why) {
    if (options->devicesFrom.empty()) return true;
    const bool standardInput = options->devicesFrom == "-";
    FILE* in = standardInput ? stdin : fopen(options->devicesFrom.c_str(), "re");
    const std::string named = "--devices-from " + quotedCut(options->devicesFrom);
    if (in == nullptr) {
        *why = named + ": " + strerror(errno);
        return false;
    }
    const bool read = readDeviceList(in, options->nullSeparated, &options->devices, why);
    if (!standardInput) fclose(in);
    if (!read) *why = named + ": " + *why;
    return read;
}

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
        } else if (const Flag* flag = findFlag(arg)) {
            options->*flag->set = true;
            given |= flag->bit;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version" || arg == "-V") {
            options->version = true;
        } else if (arg == "--json=lines") {
            options->json = true;
            options->jsonLines = true;
            given |= kTakesJson;
        } else if (isOptionNamed(arg, kDeviceOption)) {
            std::string device;
            if (!optionValue(args, &i, kDeviceOption, &device)) {
                *why = "--device needs a directory";
                return false;
            }
            options->devices.push_back(std::move(device));
            given |= options->devices.size() == 1 ? kTakesDevice : kTakesDevices;
        } else if (isOptionNamed(arg, "--devices-from")) {
            if (!options->devicesFrom.empty()) {
                *why = "--devices-from is given twice";
                return false;
            }
            if (!optionValue(args, &i, "--devices-from", &options->devicesFrom)) {
                *why = "--devices-from needs a file (- for standard input)";
                return false;
            }
            given |= kTakesDevices;
        } else if (arg == "-o" || isOptionNamed(arg, "--output")) {
            if (!options->output.empty()) {
                *why = "-o is given twice";
                return false;
            }
            if (!optionValue(args, &i, arg == "-o" ? "-o" : "--output", &options->output)) {
                *why = "-o needs a list of columns, such as ID,KINDS";
                return false;
            }
            given |= kTakesOutput;
        } else if (isOptionNamed(arg, "--jobs")) {
            std::string jobs;
            if (!optionValue(args, &i, "--jobs", &jobs) || !parseJobs(jobs, &options->jobs)) {
                *why = "--jobs needs a number from 1 to " + std::to_string(kMostChildren);
                return false;
            }
            given |= kTakesJobs;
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
    if (options->nullSeparated && options->devicesFrom.empty()) {
        *why = "--null goes with --devices-from";
        return false;
    }
    // A command that shows one device but not many: "snapshot takes one --device".
    if ((given & kTakesDevices) != 0 && (command->options & kTakesDevices) == 0 &&
        (command->options & kTakesDevice) != 0 && options->devicesFrom.empty()) {
        *why = std::string(command->name) + " takes one --device";
        return false;
    }
    const struct {
        unsigned bit;
        const char* name;
    } optionBits[] = {{kTakesDevice, "--device"},
                      {kTakesLog, "--log"},
                      {kTakesJson, "--json"},
                      {kTakesDevices, options->devicesFrom.empty() ? "--device" : "--devices-from"},
                      {kTakesSummary, "--summary"},
                      {kTakesRecursive, "-r"},
                      {kTakesJobs, "--jobs"},
                      {kTakesNoHeadings, "-n"},
                      {kTakesOutput, "-o"}};
    for (auto [bit, name] : optionBits) {
        if ((given & bit) != 0 && (command->options & bit) == 0) {
            *why = goesWith(commands, name, bit);
            return false;
        }
    }
    return true;
}

}  // namespace vestro::tool
