// SPDX-License-Identifier: Apache-2.0
#include "commands/help_command.h"

#include <stdio.h>

#include <string_view>

#include "answers/call_table.h"
#include "answers/checks.h"
#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "output/printable.h"

namespace vestro::tool {
namespace {

// The width that help's text is wrapped to.
constexpr size_t kWidth = 80;
// Where the text of an entry (a command, an option) starts.
constexpr size_t kEntryColumn = 26;
// The indent of an entry's name, and of a check's lines under its name.
constexpr size_t kIndent = 2;
constexpr size_t kCheckIndent = 6;

constexpr char kAbout[] =
        "vestro asks libvestro, as any caller of its public interface would, about the device's "
        "users and storage: on the device itself, or with --device about a snapshot taken from "
        "one; it takes such snapshots and compares two.";

constexpr struct {
    const char* names;
    const char* text;
} kOptions[] = {
        {"--device DIR",
         "Answers from the device snapshot in DIR (data/system/users, properties and "
         "proc/mounts), shown read-only at the device's paths in a private mount namespace; one "
         "that holds anything but directories and regular files, or more than the limits under "
         "SNAPSHOTS in the manual page, is refused."},
        {"--log",
         "Shows the library's log lines: after the outcome of call, on standard error for the "
         "other commands and with --json."},
        {"--json", "Prints the answer as JSON, in the shape that vestro help COMMAND gives."},
        {"-h, --help", "Prints the help of the command given, or the overview without one."},
        {"-V, --version", "Prints the tool's name and version, such as \"vestro 1.0.0\"."},
};

// Wraps text to kWidth: its first line after what line already holds, the rest at indent.
// Paragraphs (apart by a blank line) stay apart.
void appendWrapped(std::string* out, std::string_view text, size_t indent) {
    size_t column =
            out->size() - (out->rfind('\n') == std::string::npos ? 0 : out->rfind('\n') + 1);
    bool lineHasWord = false;
    while (!text.empty()) {
        if (text.starts_with("\n\n")) {
            *out += "\n\n" + std::string(indent, ' ');
            column = indent;
            lineHasWord = false;
            text.remove_prefix(2);
            continue;
        }
        if (text[0] == ' ' || text[0] == '\n') {
            text.remove_prefix(1);
            continue;
        }
        size_t end = text.find_first_of(" \n");
        std::string_view word = text.substr(0, end);
        if (lineHasWord && column + 1 + word.size() > kWidth) {
            *out += "\n" + std::string(indent, ' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            *out += ' ';
            ++column;
        }
        *out += word;
        column += word.size();
        lineHasWord = true;
        text.remove_prefix(word.size());
    }
    *out += '\n';
}

// "  name        text...", the text wrapped at the entry column.
void appendEntry(std::string* out, const std::string& name, std::string_view text) {
    std::string head = std::string(kIndent, ' ') + name;
    head += head.size() + 2 <= kEntryColumn ? std::string(kEntryColumn - head.size(), ' ')
                                            : "\n" + std::string(kEntryColumn, ' ');
    *out += head;
    appendWrapped(out, text, kEntryColumn);
}

// The command as its list names it: its synopsis without the options.
std::string commandLine(const Command& command) {
    std::string line = command.synopsis;
    for (size_t open; (open = line.find("[--")) != std::string::npos;) {
        size_t close = line.find(']', open);
        line.erase(open, close + 1 - open);
    }
    std::string squeezed;
    for (char c : line) {
        if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
        squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
}

std::string checkEntry(const Check& check) {
    std::string text = std::string(kIndent, ' ') + check.name + " (" +
                       severityName(check.severity) + ")\n" + std::string(kCheckIndent, ' ');
    appendWrapped(&text, check.summary, kCheckIndent);
    text += std::string(kCheckIndent, ' ');
    appendWrapped(&text, std::string("JSON facts: ") + check.facts + ".", kCheckIndent);
    return text;
}

std::string overview() {
    std::string text = std::string(kUsage) + "\n\n";
    appendWrapped(&text, kAbout, 0);
    text += "\nCommands:\n";
    for (const Command& command : commandTable()) {
        appendEntry(&text, commandLine(command), command.summary);
    }
    text += "\nOptions:\n";
    for (const auto& option : kOptions) appendEntry(&text, option.names, option.text);
    text += "\n";
    appendWrapped(&text,
                  "vestro help COMMAND describes a command, vestro help check the checks and "
                  "vestro help call the functions; the manual page (man vestro) is the reference.",
                  0);
    text += "\n" + versionText() + "\n";
    return text;
}

std::string commandHelp(const Command& command) {
    std::string text = usageLine(command) + "\n\n";
    appendWrapped(&text, command.details, 0);
    const std::string_view name = command.name;
    if (name == "check") {
        text += "\nChecks:\n";
        for (const Check& check : allChecks()) text += checkEntry(check);
    }
    if (name == "call") {
        text += "\nFunctions:\n";
        for (const LibraryFunction& function : libraryFunctions()) {
            text += std::string(kIndent, ' ') +
                    callUsage(function).substr(sizeof("vestro call ") - 1) + "\n";
        }
        text += "\n";
        appendWrapped(&text,
                      "Numbers are decimal or 0x hex, with an optional sign: USER_ID -2147483648 "
                      "to 2147483647, UID 0 to 4294967295, CAPACITY (of the ID array) 0 to 65536, "
                      "SIZE (of the buffer) 0 to 1048576. Texts are passed as given; the fields of "
                      "dump_mac hold at most 127 bytes, and an argument that begins with \"-\" and "
                      "no digit needs \"--\" before it. FILE is opened read-only by the tool.",
                      0);
    }
    return text;
}

// One command's help, or one check's; false for no such topic.
bool topicHelp(const std::string& topic, std::string* text) {
    for (const Command& command : commandTable()) {
        if (topic != command.name) continue;
        *text = commandHelp(command);
        return true;
    }
    for (const Check& check : allChecks()) {
        if (topic != check.name) continue;
        *text = "vestro check finds:\n" + checkEntry(check);
        return true;
    }
    return false;
}

}  // namespace

std::string versionText() {
    return std::string("vestro ") + VESTRO_VERSION;
}

int runHelp(const Options& options) {
    std::string text = overview();
    if (!options.arguments.empty() && !topicHelp(options.arguments[0], &text)) {
        return usageError(*options.command,
                          "no help on " + quotedCut(options.arguments[0]) +
                                  ": vestro help names the commands, vestro help check the checks");
    }
    fputs(text.c_str(), stdout);
    return kSuccess;
}

}  // namespace vestro::tool
