#include "log_line.h"

#include <stdio.h>

#include <string>

namespace vestro::tool {
namespace {

// The platform's numbering: log_id_t and android_LogPriority.
constexpr const char* kBuffers[] = {"main",  "radio", "events",   "system",
                                    "crash", "stats", "security", "kernel"};
constexpr const char* kPriorities[] = {"unknown", "default", "verbose", "debug", "info",
                                       "warn",    "error",   "fatal",   "silent"};

// N comes from the table passed, so each table has its own bound. Priority 6 gives "error", while
// 9, one past the last entry, or a negative value is shown as its number.
template <size_t N>
std::string nameOf(const char* const (&names)[N], int value) {
    if (value >= 0 && static_cast<size_t>(value) < N) return names[value];
    return std::to_string(value);
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c >= 0x20 && c < 0x7f) {
                    out += static_cast<char>(c);
                } else {
                    // Octal, as it ends after three digits whatever follows.
                    char escape[8];
                    snprintf(escape, sizeof(escape), "\\%03o", c);
                    out += escape;
                }
        }
    }
    return out + "\"";
}

// Buffer 3 with priority 6 begins "log system error ", followed by the tag.
std::string describeLogLine(const LogLine& line) {
    return "log " + nameOf(kBuffers, line.buffer) + " " + nameOf(kPriorities, line.priority) + " " +
           line.tag + ": " + quoted(line.text);
}

}  // namespace vestro::tool
