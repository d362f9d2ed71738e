// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include "arguments.h"
#include "call_table.h"

namespace vestro::tool {

// "vestro users": every user found, as the library answers about it. Returns the exit status.
int runUsers(bool json, bool showLog);

// "vestro storage": the storage and encryption state. Returns the exit status.
int runStorage(bool json, bool showLog);

// "vestro check": what is inconsistent in the device's users, personas and storage, one finding a
// line. Returns 0 when no finding is a warning or an error, else 1.
int runCheck(bool json, bool showLog);

// "vestro user ID": everything about one user, from every source, and check's findings about it.
// Returns what check would for this user alone: 0, or 1 when a finding is a warning or an error.
int runUser(int userId, bool json, bool showLog);

// The kinds of user that the library's predicates answer yes to, in the order of the questions.
std::vector<std::string> userKinds(int userId);

// "vestro call FUNCTION ARG...", read and checked before anything is set up or called.
struct PreparedCall {
    const LibraryFunction* function = nullptr;
    std::vector<ArgValue> values;
};
// On a line that names no function, has the wrong count or a bad argument, returns false with why
// and the usage line to show.
bool prepareCall(const std::vector<std::string>& arguments, PreparedCall* call, std::string* why,
                 std::string* usage);
// Opens the files that the call takes, calls, and prints the outcome. Returns the exit status.
int runCall(PreparedCall& call, bool json, bool showLog);

// "vestro help": the commands, options, checks and every function that call knows.
std::string helpText();
// "vestro help TOPIC": one command's help, or one check's; false for no such topic.
bool topicHelp(const std::string& topic, std::string* text);

// "vestro --version": the tool's name and version, the project's.
std::string versionText();

}  // namespace vestro::tool
