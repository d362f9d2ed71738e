// SPDX-License-Identifier: Apache-2.0
#include "commands/call_command.h"

#include <android-base/unique_fd.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "answers/call_table.h"
#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "output/log_capture.h"
#include "output/printable.h"

namespace vestro::tool {
namespace {

std::string plural(size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A call's line, read and checked before anything is set up or called.
struct PreparedCall {
    const LibraryFunction* function = nullptr;
    std::vector<ArgValue> values;
};

// On a line that names no function, has the wrong count or a bad argument, returns false with why
// and the usage line to show.
bool prepareCall(const std::vector<std::string>& arguments, PreparedCall* call, std::string* why,
                 std::string* usage) {
    *usage = "usage: vestro call FUNCTION [ARG...] (vestro help call lists the functions)";
    if (arguments.empty()) {
        *why = "call needs the name of a function";
        return false;
    }
    const LibraryFunction* function = findLibraryFunction(arguments[0]);
    if (function == nullptr) {
        *why = "libvestro has no function " + quotedCut(arguments[0]);
        return false;
    }
    *usage = "usage: " + callUsage(*function);
    const size_t given = arguments.size() - 1;
    if (given != function->args.size()) {
        *why = std::string(function->name) + " takes " + plural(function->args.size(), "argument") +
               ", not " + std::to_string(given);
        return false;
    }
    call->function = function;
    call->values.resize(given);
    for (size_t i = 0; i < given; ++i) {
        if (!parseArgument(function->args[i], arguments[i + 1], &call->values[i], why)) {
            *why = std::string(function->name) + ": " + *why;
            return false;
        }
    }
    return true;
}

// The outcome as a report: as JSON one object {"function", "result", and what was filled in}; as a
// table the result's line, then one "key: cell" a line.
Report callReport(const LibraryFunction& function, const CallOutcome& outcome) {
    Report report;
    report.shape = Report::Shape::kObject;
    report.rows.push_back({{"function", Json::text(function.name), std::nullopt},
                           {"result", outcome.result, outcome.resultText}});
    for (const Field& field : outcome.filled) {
        const std::string& cell = field.cell.value_or("");
        report.rows.push_back(
                {{field.key, field.value, field.key + ":" + (cell.empty() ? "" : " ") + cell}});
    }
    return report;
}

}  // namespace

int askCall(const Options& options, DeviceAnswers* answers) {
    PreparedCall call;
    std::string why;
    std::string usage;
    // As runCall has checked it.
    prepareCall(options.arguments, &call, &why, &usage);
    std::vector<android::base::unique_fd> files;
    for (size_t i = 0; i < call.values.size(); ++i) {
        if (call.function->args[i].type != ArgType::kFile) continue;
        const std::string& path = call.values[i].text;
        files.emplace_back(TEMP_FAILURE_RETRY(open(path.c_str(), O_RDONLY | O_CLOEXEC)));
        if (!files.back().ok()) {
            const int error = errno;
            // Named as the command line gave it; with --device it is one of the snapshot's.
            return answers->refuse(std::string(call.function->name) + " " +
                                   call.function->args[i].name + " " + quotedCut(path) + ": " +
                                   strerror(error) +
                                   (options.devices.empty() ? "" : " (read inside the snapshot)"));
        }
        call.values[i].number = files.back().get();
    }

    CallOutcome outcome;
    call.function->invoke(call.values, &outcome);
    answers->write(callReport(*call.function, outcome));
    // The log never mixes into JSON: there it goes to standard error, as with the other commands.
    if (options.log) printLogLines(answers->logOutput());
    return kSuccess;
}

int runCall(const Options& options) {
    // A call's line is checked whole before anything is set up, so a bad one calls nothing.
    PreparedCall call;
    std::string why;
    std::string usage;
    if (!prepareCall(options.arguments, &call, &why, &usage)) {
        fprintf(stderr, "vestro: %s\n%s\n", why.c_str(), usage.c_str());
        return kTrouble;
    }
    return runOnEachDevice(options, {{"OUTCOME"}, {}}, askCall);
}

}  // namespace vestro::tool
