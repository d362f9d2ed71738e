// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vestro::tool {

struct Property {
    std::string key;
    std::string value;
    bool operator==(const Property&) const = default;
};

// Reads a snapshot's properties: getprop's "[key]: [value]" lines (a value that holds newlines
// runs on over the next lines up to its "]"), "key=value" lines, blank lines and "#" comments. A
// line of any other form makes it return false with "line N: " and why.
bool parseProperties(std::string_view text, std::vector<Property>* properties, std::string* why);

// The one rule for the text of the library's properties, for what snapshot writes and what
// --device reads: a value that holds a line break (LF or CR) is refused, since getprop's form runs
// it on over lines and reading it back trims them. Empty where value keeps to it; else why, naming
// key.
std::string lineBreakRefusal(std::string_view key, std::string_view value);

}  // namespace vestro::tool
