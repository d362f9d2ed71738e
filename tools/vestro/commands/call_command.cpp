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
    *usage = "usage: vestro call FUNCTION [ARG...] (vestro help lists the functions)";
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

}  // namespace

int runCall(const Options& options) {
    // A call's line is checked whole before anything is set up, so a bad one calls nothing.
    PreparedCall call;
    std::string why;
    std::string usage;
    if (!prepareCall(options.arguments, &call, &why, &usage)) {
        fprintf(stderr, "vestro: %s\n%s\n", why.c_str(), usage.c_str());
        return kUsageError;
    }
    if (!showDevice(options)) return kFailure;
    const bool json = options.json;
    std::vector<android::base::unique_fd> files;
    for (size_t i = 0; i < call.values.size(); ++i) {
        if (call.function->args[i].type != ArgType::kFile) continue;
        const std::string& path = call.values[i].text;
        files.emplace_back(TEMP_FAILURE_RETRY(open(path.c_str(), O_RDONLY | O_CLOEXEC)));
        if (!files.back().ok()) {
            sayError(quotedCut(path) + ": " + strerror(errno));
            return kFailure;
        }
        call.values[i].number = files.back().get();
    }

    CallOutcome outcome;
    call.function->invoke(call.values, &outcome);
    if (json) {
        Json object = Json::object();
        object.add("function", Json::text(call.function->name)).add("result", outcome.result);
        for (const Field& field : outcome.filled) object.add(field.key, field.value);
        printf("%s\n", object.write().c_str());
    } else {
        printf("%s\n", outcome.resultText.c_str());
        for (const Field& field : outcome.filled) {
            const std::string& cell = field.cell.value_or("");
            printf("%s:%s%s\n", field.key.c_str(), cell.empty() ? "" : " ", cell.c_str());
        }
    }
    // The log never mixes into JSON: there it goes to standard error, as with the other commands.
    if (options.log) printLogLines(json ? stderr : stdout);
    return kSuccess;
}

}  // namespace vestro::tool
