// SPDX-License-Identifier: Apache-2.0
#include "commands/arguments.h"

#include <charconv>
#include <limits>

#include "output/printable.h"

namespace vestro::tool {
namespace {

enum class Number { kRead, kNotANumber, kTooLarge };

Number readNumber(std::string_view text, int64_t* value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a second sign here: only digits may follow.
    if (text.empty() || text[0] == '-' || text[0] == '+') return Number::kNotANumber;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error == std::errc::invalid_argument || end != text.data() + text.size()) {
        return Number::kNotANumber;
    }
    if (error == std::errc::result_out_of_range ||
        magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return Number::kTooLarge;
    }
    *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return Number::kRead;
}

struct Range {
    int64_t min;
    int64_t max;
};

Range rangeOf(ArgType type) {
    switch (type) {
        case ArgType::kInt:
            return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        case ArgType::kUid:
            return {0, std::numeric_limits<uint32_t>::max()};
        case ArgType::kCapacity:
            return {0, kMaxCapacity};
        default:
            return {0, kMaxSize};
    }
}

std::string named(const Parameter& parameter, std::string_view text) {
    return std::string(parameter.name) + " " + quotedCut(text);
}

}  // namespace

bool parseArgument(const Parameter& parameter, std::string_view text, ArgValue* value,
                   std::string* why) {
    switch (parameter.type) {
        case ArgType::kText:
        case ArgType::kFile:
            value->text = text;
            return true;
        case ArgType::kField:
            if (text.size() > kMaxFieldLength) {
                *why = named(parameter, text) + " is too long (at most " +
                       std::to_string(kMaxFieldLength) + " bytes)";
                return false;
            }
            value->text = text;
            return true;
        default:
            break;
    }
    Range range = rangeOf(parameter.type);
    int64_t number = 0;
    Number read = readNumber(text, &number);
    if (read == Number::kNotANumber) {
        *why = named(parameter, text) + " is not a number (decimal or 0x hex)";
        return false;
    }
    if (read == Number::kTooLarge || number < range.min || number > range.max) {
        *why = named(parameter, text) + " is out of range (" + std::to_string(range.min) + " to " +
               std::to_string(range.max) + ")";
        return false;
    }
    value->number = number;
    return true;
}

}  // namespace vestro::tool
