// SPDX-License-Identifier: Apache-2.0
// What vestro check prints: the aligned findings, their JSON, and its exit status.

#include "answers/findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printed.h"

namespace vestro::tool {
namespace {

// Both renderers are tested on these four: all three severities, no user and users of two and
// three digits, a number fact, a text fact and no facts. The order matters, since the
// single-object check below takes index 1.
const std::vector<Finding> kFindings = {
        {"userinfo-full", Severity::kWarning, std::nullopt, "cut", {{"length", Json::number(91)}}},
        {"record-missing", Severity::kError, 15, "no record file", {{"path", Json::text("/p")}}},
        {"dual-app-persona-bit", Severity::kInfo, 96, "bit", {}},
        {"record-unlisted", Severity::kWarning, 160, "unlisted", {}},
};

TEST(FindingsTest, TableAlignsTheColumnsAndShowsADashForNoOneUser) {
    EXPECT_EQ(
            "SEVERITY  CHECK                 USER  MESSAGE\n"
            "warning   userinfo-full         -     cut\n"
            "error     record-missing        15    no record file\n"
            "info      dual-app-persona-bit  96    bit\n"
            "warning   record-unlisted       160   unlisted\n",
            printedTable(findingsReport(kFindings)));
    EXPECT_EQ("", printedTable(findingsReport({})));
}

TEST(FindingsTest, JsonHasOneObjectAFindingWithItsFactsAndNullForNoOneUser) {
    EXPECT_EQ(R"([
  {"check": "userinfo-full", "severity": "warning", "user": null, "message": "cut", "length": 91},
  {"check": "record-missing", "severity": "error", "user": 15, "message": "no record file", "path": "/p"},
  {"check": "dual-app-persona-bit", "severity": "info", "user": 96, "message": "bit"},
  {"check": "record-unlisted", "severity": "warning", "user": 160, "message": "unlisted"}
]
)",
              printedJson(findingsReport(kFindings)));
    EXPECT_EQ("[]\n", printedJson(findingsReport({})));
    EXPECT_EQ(
            R"({"check": "record-missing", "severity": "error", "user": 15, "message": "no record file", "path": "/p"})",
            findingJson(kFindings[1]).write());
}

TEST(FindingsTest, OnlyAWarningOrAnErrorNeedsAttention) {
    struct Case {
        std::vector<Severity> severities;
        bool attention;
    };
    for (const Case& c : {
                 Case{{}, false},
                 Case{{Severity::kInfo}, false},
                 Case{{Severity::kInfo, Severity::kInfo}, false},
                 Case{{Severity::kInfo, Severity::kWarning}, true},
                 Case{{Severity::kError}, true},
         }) {
        std::vector<Finding> findings;
        // Only the severity differs between findings, so nothing else can decide the result.
        for (Severity severity : c.severities) findings.push_back({"c", severity, 1, "m", {}});
        // Two cases share size 1 and two share size 2; the expected value tells them apart in a
        // failure.
        EXPECT_EQ(c.attention, needsAttention(findings)) << c.severities.size();
    }
}

}  // namespace
}  // namespace vestro::tool
