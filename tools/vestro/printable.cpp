// SPDX-License-Identifier: Apache-2.0
#include "printable.h"

#include <stdio.h>

namespace vestro::tool {
namespace {

void appendEscaped(std::string_view text, bool inQuotes, std::string* out) {
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out->append(inQuotes ? "\\\"" : "\"");
                break;
            case '\\':
                out->append("\\\\");
                break;
            case '\n':
                out->append("\\n");
                break;
            case '\r':
                out->append("\\r");
                break;
            case '\t':
                out->append("\\t");
                break;
            default:
                if (c >= 0x20 && c < 0x7f) {
                    out->push_back(static_cast<char>(c));
                } else {
                    // Octal, as it ends after three digits whatever follows.
                    char escape[8];
                    snprintf(escape, sizeof(escape), "\\%03o", c);
                    out->append(escape);
                }
        }
    }
}

std::string escapedCut(std::string_view text, size_t max, bool inQuotes) {
    std::string out;
    if (text.size() <= max) {
        appendEscaped(text, inQuotes, &out);
        return out;
    }
    appendEscaped(text.substr(0, max / 2), inQuotes, &out);
    out.append("...");
    appendEscaped(text.substr(text.size() - max / 2), inQuotes, &out);
    return out;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    appendEscaped(text, true, &out);
    return out + "\"";
}

std::string quotedCut(std::string_view text, size_t max) {
    // Appended in steps: "\"" + string + "\"" makes g++ 12 at -O3 warn of an overlap (-Wrestrict)
    // inside libstdc++ that cannot happen.
    std::string out = "\"";
    out += escapedCut(text, max, true);
    out += '"';
    return out;
}

std::string printable(std::string_view text, size_t max) {
    return escapedCut(text, max, false);
}

}  // namespace vestro::tool
