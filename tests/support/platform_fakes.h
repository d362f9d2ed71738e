// SPDX-License-Identifier: Apache-2.0
#pragma once

// The test executables define the platform's log, property and label-restoration calls themselves
// (exported with -rdynamic, so they win over the host's libraries): every log line is kept with its
// buffer, priority and tag, properties come from a per-test store whose reads are counted, and
// label restoration records what it was given and answers what the test chose.

#include <ostream>
#include <string>
#include <vector>

namespace vestro::fakes {

inline constexpr int kMainBuffer = 0;    // LOG_ID_MAIN
inline constexpr int kSystemBuffer = 3;  // LOG_ID_SYSTEM
inline constexpr int kDebug = 3;
inline constexpr int kInfo = 4;
inline constexpr int kError = 6;

struct LogLine {
    int buffer;
    int priority;
    std::string tag;
    std::string text;
    bool operator==(const LogLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LogLine& line);

// A line of the library's as most of them go out: system buffer, error, the library's tag.
LogLine systemError(std::string text);
LogLine systemInfo(std::string text);
LogLine mainError(std::string text);
LogLine mainDebug(std::string text);

// The lines written since the last call (or reset), in order.
std::vector<LogLine> takeLog();
// What the log calls answer from now on.
void setLogResult(int result);

void setProperty(const std::string& key, const std::string& value);
// Property reads of any kind since the last call (or reset).
int takePropertyReads();

struct RestoreconCall {
    std::string path;
    unsigned int flags;
    bool operator==(const RestoreconCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RestoreconCall& call);
void setRestoreconResult(int result);
std::vector<RestoreconCall> takeRestoreconCalls();

// The next `times` calls of strdup() fail with ENOMEM.
void failStrdup(int times);

// Back to no lines, no properties, no calls, and the default answers.
void resetAll();

}  // namespace vestro::fakes
