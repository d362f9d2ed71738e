// SPDX-License-Identifier: Apache-2.0
#include "answers/findings.h"

#include <algorithm>

namespace vestro::tool {
namespace {

std::vector<Field> findingRow(const Finding& finding) {
    std::vector<Field> row = {
            {"", Json::null(), severityName(finding.severity)},
            {"check", Json::text(finding.check), finding.check},
            {"severity", Json::text(severityName(finding.severity)), std::nullopt},
            {"user", finding.user ? Json::number(*finding.user) : Json::null(),
             finding.user ? std::to_string(*finding.user) : "-"},
            {"message", Json::text(finding.message), finding.message},
    };
    for (const JsonMember& fact : finding.facts) row.push_back({fact.first, fact.second, {}});
    return row;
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
    return "?";
}

Report findingsReport(const std::vector<Finding>& findings) {
    Report report;
    report.headings = {"SEVERITY", "CHECK", "USER", "MESSAGE"};
    report.madeRows = findings.size();
    report.makeRow = [&findings](size_t i) { return findingRow(findings[i]); };
    return report;
}

Json findingJson(const Finding& finding) {
    Json object = Json::object();
    for (const Field& field : findingRow(finding)) {
        if (!field.key.empty()) object.add(field.key, field.value);
    }
    return object;
}

bool needsAttention(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.severity != Severity::kInfo; });
}

}  // namespace vestro::tool
