// SPDX-License-Identifier: Apache-2.0
#include "device/properties_file.h"

namespace vestro::tool {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kGetpropSeparator = "]: [";

std::string_view trim(std::string_view text) {
    size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// The lines of text without their newlines, and without the carriage return that a dump taken
// through a terminal leaves before each.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

bool fail(size_t lineIndex, std::string_view what, std::string* why) {
    *why = "line " + std::to_string(lineIndex + 1) + ": " + std::string(what);
    return false;
}

}  // namespace

bool parseProperties(std::string_view text, std::vector<Property>* properties, std::string* why) {
    std::vector<std::string_view> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trim(lines[i]);
        if (line.empty() || line[0] == '#') continue;
        Property property;
        const size_t first = i;
        if (line[0] == '[') {
            size_t separator = line.find(kGetpropSeparator);
            if (separator == std::string_view::npos) {
                return fail(i, "neither \"[key]: [value]\" nor \"key=value\"", why);
            }
            property.key = line.substr(1, separator - 1);
            property.value = line.substr(separator + kGetpropSeparator.size());
            while (property.value.empty() || property.value.back() != ']') {
                if (++i == lines.size()) return fail(first, "the value has no closing \"]\"", why);
                property.value += '\n';
                property.value += lines[i];
            }
            property.value.pop_back();
        } else {
            size_t equals = line.find('=');
            if (equals == std::string_view::npos) {
                return fail(i, "neither \"[key]: [value]\" nor \"key=value\"", why);
            }
            property.key = trim(line.substr(0, equals));
            property.value = trim(line.substr(equals + 1));
        }
        if (property.key.empty()) return fail(first, "a property without a key", why);
        properties->push_back(std::move(property));
    }
    return true;
}

std::string lineBreakRefusal(std::string_view key, std::string_view value) {
    if (value.find_first_of("\r\n") == std::string_view::npos) return {};
    return "the property " + std::string(key) +
           " holds a line break, which a snapshot's properties cannot hold";
}

}  // namespace vestro::tool
