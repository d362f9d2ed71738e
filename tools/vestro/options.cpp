#include "options.h"

#include <ctype.h>

#include <string_view>

#include "printable.h"

namespace vestro::tool {
namespace {

constexpr std::string_view kDeviceOption = "--device";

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
        } else if (arg == "--version") {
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

    if (help || version) {
        options->command = help ? "help" : "version";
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
    if (!report && command != "call" && command != "help") {
        *why = "unknown command " + quotedCut(command);
        return false;
    }
    if ((report || command == "help") && !options->arguments.empty()) {
        *why = command + " takes no arguments";
        return false;
    }
    if (options->json && !report) {
        *why = "--json goes with users, storage and check";
        return false;
    }
    return true;
}

}  // namespace vestro::tool
