// SPDX-License-Identifier: Apache-2.0
#include "output/log_line.h"

#include <string>

#include "output/printable.h"

namespace vestro::tool {
namespace {

// The platform's numbering: log_id_t and android_LogPriority.
constexpr const char* kBuffers[] = {"main",  "radio", "events",   "system",
                                    "crash", "stats", "security", "kernel"};
constexpr const char* kPriorities[] = {"unknown", "default", "verbose", "debug", "info",
                                       "warn",    "error",   "fatal",   "silent"};

template <size_t N>
std::string nameOf(const char* const (&names)[N], int value) {
    if (value >= 0 && static_cast<size_t>(value) < N) return names[value];
    return std::to_string(value);
}

}  // namespace

std::string describeLogLine(const LogLine& line) {
    return "log " + nameOf(kBuffers, line.buffer) + " " + nameOf(kPriorities, line.priority) + " " +
           line.tag + ": " + quoted(line.text);
}

}  // namespace vestro::tool
