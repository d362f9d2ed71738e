#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"

namespace vestro::tool {

// What one call of a library function gave.
struct CallOutcome {
    std::string result;               // the return value, as the first line shows it
    std::vector<std::string> filled;  // what it filled in, one "name: value" a line
};

// The library's exported functions, each with the arguments that the command line gives it and a
// thunk that makes the call with buffers of the tool's own.
struct LibraryFunction {
    const char* name;
    std::vector<Parameter> args;
    void (*invoke)(const std::vector<ArgValue>& args, CallOutcome* outcome);
};

// Every exported function, in the order of the public header.
const std::vector<LibraryFunction>& libraryFunctions();

const LibraryFunction* findLibraryFunction(std::string_view name);

// "vestro call NAME ARG...", as usage lines and the help show a function.
std::string callUsage(const LibraryFunction& function);

}  // namespace vestro::tool
