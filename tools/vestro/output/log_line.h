// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

#include "output/printable.h"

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

}  // namespace vestro::tool
