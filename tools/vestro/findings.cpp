#include "findings.h"

#include <stdio.h>

#include <algorithm>

#include "report.h"

namespace vestro::tool {
namespace {

// text as a JSON string: quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::kInfo:
            return "info";
        case Severity::kWarning:
            return "warning";
        case Severity::kError:
            return "error";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "?";
}

std::string findingsTable(const std::vector<Finding>& findings) {
    std::vector<std::vector<std::string>> rows;
    for (const Finding& finding : findings) {
        rows.push_back({severityName(finding.severity), finding.check,
                        finding.user ? std::to_string(*finding.user) : "-", finding.message});
    }
    return formatTable(rows);
}

std::string findingsJson(const std::vector<Finding>& findings) {
    std::vector<std::string> objects;
    for (const Finding& finding : findings) {
        objects.push_back("{\"check\": " + jsonString(finding.check) +
                          ", \"severity\": " + jsonString(severityName(finding.severity)) +
                          ", \"user\": " + (finding.user ? std::to_string(*finding.user) : "null") +
                          ", \"message\": " + jsonString(finding.message) + "}");
    }
    return jsonArray(objects);
}

bool needsAttention(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.severity != Severity::kInfo; });
}

}  // namespace vestro::tool
