// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/arguments.h"
#include "output/report.h"

namespace vestro::tool {

// What one call of a library function gave: the return value and what the function filled in,
// each as JSON has it and as a line shows it.
struct CallOutcome {
    Json result = Json::null();
    std::string resultText;     // the first line
    std::vector<Field> filled;  // one "key: cell" a line
};

// The library's exported functions, each with the arguments that the command line gives it and a
// thunk that makes the call with buffers of the tool's own.
struct LibraryFunction {
    const char* name;
    std::vector<Parameter> args;
    const char* summary;  // what it answers, in one line for vestro help; vestro(1) says the rest
    void (*invoke)(const std::vector<ArgValue>& args, CallOutcome* outcome);
};

// Every exported function, in the order of the public header.
const std::vector<LibraryFunction>& libraryFunctions();

const LibraryFunction* findLibraryFunction(std::string_view name);

// "vestro call NAME ARG...", as usage lines and the help show a function.
std::string callUsage(const LibraryFunction& function);

}  // namespace vestro::tool
