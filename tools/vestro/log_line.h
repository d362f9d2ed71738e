#pragma once

#include <string>
#include <string_view>

namespace vestro::tool {

// One line that the library wrote to the platform log.
struct LogLine {
    int buffer;
    int priority;
    std::string tag;
    std::string text;
};

// The line as --log shows it: its buffer, priority and tag, then its text quoted.
//   log system error libvestro: "Couldn't open the File - ..."
std::string describeLogLine(const LogLine& line);

// text in double quotes, with the escapes of C for quotes, backslashes, newlines and every other
// byte that is not printable ASCII, so that a line's exact bytes show.
std::string quoted(std::string_view text);

}  // namespace vestro::tool
