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

constexpr char kAbout[] = "libvestro's answers about a device, live or from a snapshot.";

// One line an option; the manual page says the rest. Where a command's synopsis names the
// option's argument otherwise (snapshot's --device SRC), its help shows the synopsis's.
constexpr struct {
    unsigned flag;  // kTakesDevice, ...; 0 for the options that every command takes
    const char* names;
    const char* text;
} kOptions[] = {
        {kTakesDevice, "--device DIR", "reads a device snapshot instead of the live device"},
        {kTakesDevices, "--devices-from FILE", "reads the snapshots FILE lists (- for stdin)"},
        {kTakesDevices, "--null", "their names end with NUL bytes, not newlines"},
        {kTakesJobs, "--jobs N", "N snapshots at a time (default: the processors)"},
        {kTakesLog, "--log", "shows the library's log lines"},
        {kTakesJson, "--json", "prints the answer as JSON"},
        {kTakesJson, "--json=lines", "prints a JSON record a line, each as it comes"},
        {kTakesRecursive, "-r, --recursive", "compares the snapshots of two directories by name"},
        {kTakesSummary, "--summary", "counts by check or change, with the snapshots of each"},
        {kTakesNoHeadings, "-n, --noheadings", "prints a table without its heading line"},
        {kTakesOutput, "-o, --output LIST", "prints the table's columns that LIST names, in order"},
        {0, "-h, --help", "prints the help of the command given, or the overview"},
        {0, "-V, --version", "prints the tool's name and version"},
};

constexpr char kReference[] = "vestro(1) is the reference: man vestro.";

// Wraps text to kWidth: its first line after what line already holds, the rest at indent.
void appendWrapped(std::string* out, std::string_view text, size_t indent) {
    size_t column =
            out->size() - (out->rfind('\n') == std::string::npos ? 0 : out->rfind('\n') + 1);
    bool lineHasWord = false;
    while (!text.empty()) {
        if (text[0] == ' ') {
            text.remove_prefix(1);
            continue;
        }
        size_t end = text.find(' ');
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
    for (std::string_view table : {"[-n] ", "[-o LIST] "}) {
        const size_t at = line.find(table);
        if (at != std::string::npos) line.erase(at, table.size());
    }
    for (size_t open; (open = line.find("[--")) != std::string::npos;) {
        // To the bracket that closes it: "[--json[=lines]]" whole, and "..." after it.
        size_t close = open;
        for (int depth = 0; close < line.size(); ++close) {
            depth += line[close] == '[' ? 1 : line[close] == ']' ? -1 : 0;
            if (depth == 0) break;
        }
        if (line.compare(close + 1, 3, "...") == 0) close += 3;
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

// The option as a command's synopsis names it: "--device SRC" where it reads "[--device SRC]".
std::string optionName(const Command& command, std::string_view names) {
    const std::string_view synopsis = command.synopsis;
    const std::string_view option = names.substr(0, names.find(' '));
    const size_t at = synopsis.find("[" + std::string(option) + " ");
    if (at == std::string_view::npos) return std::string(names);
    return std::string(synopsis.substr(at + 1, synopsis.find(']', at) - at - 1));
}

std::string overview() {
    std::string text = std::string(kUsage) + "\n";
    appendWrapped(&text, versionText() + ": " + kAbout, 0);
    text += "\nCommands:\n";
    for (const Command& command : commandTable()) {
        appendEntry(&text, commandLine(command), command.summary);
    }
    text += "\nOptions:\n";
    for (const auto& option : kOptions) appendEntry(&text, option.names, option.text);
    text += "\n";
    appendWrapped(&text,
                  "vestro help COMMAND gives a command's help, vestro help CHECK a check's, "
                  "vestro help FUNCTION a function's.",
                  0);
    text += "\n";
    return text + kReference + "\n";
}

std::string commandHelp(const Command& command) {
    std::string text = usageLine(command) + "\n" + command.summary + "\n\nOptions:\n";
    for (const auto& option : kOptions) {
        if (option.flag != 0 && (command.options & option.flag) == 0) continue;
        appendEntry(&text, optionName(command, option.names), option.text);
    }
    if (command.columns != nullptr) {
        // By the names that -o takes: "ID FLAGS ...", then "with --summary: CHECK ...".
        const CommandColumns columns = command.columns();
        auto appendColumns = [&text](std::string line, const std::vector<std::string>& headings) {
            for (const std::string& heading : headings) line += " " + columnName(heading);
            text += std::string(kIndent, ' ');
            appendWrapped(&text, line, kIndent);
        };
        text += "\nColumns:\n";
        appendColumns("", columns.table);
        if (!columns.summary.empty()) appendColumns("with --summary:", columns.summary);
    }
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
    }
    return text + "\n" + kReference + "\n";
}

// One command's help, one check's or one function's; false for no such topic.
bool topicHelp(const std::string& topic, std::string* text) {
    for (const Command& command : commandTable()) {
        if (topic != command.name) continue;
        *text = commandHelp(command);
        return true;
    }
    for (const Check& check : allChecks()) {
        if (topic != check.name) continue;
        *text = "vestro check finds:\n" + checkEntry(check) + "\n" + kReference + "\n";
        return true;
    }
    if (const LibraryFunction* function = findLibraryFunction(topic)) {
        *text = "usage: " + callUsage(*function) + "\n";
        appendWrapped(text, function->summary, 0);
        *text += std::string("\n") + kReference + "\n";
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
                                  ": vestro help names the commands, vestro help check the "
                                  "checks, vestro help call the functions");
    }
    fputs(text.c_str(), stdout);
    return kSuccess;
}

}  // namespace vestro::tool
