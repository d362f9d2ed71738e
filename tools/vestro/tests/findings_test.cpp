// What vestro check prints: the aligned findings, their JSON, and its exit status.

#include "findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestro::tool {
namespace {

const std::vector<Finding> kFindings = {
        {"userinfo-full", Severity::kWarning, std::nullopt, "cut"},
        {"record-missing", Severity::kError, 15, "no record file"},
        {"dual-app-persona-bit", Severity::kInfo, 96, "bit"},
        {"record-unlisted", Severity::kWarning, 160, "unlisted"},
};

TEST(FindingsTest, TableAlignsTheColumnsAndShowsADashForNoOneUser) {
    EXPECT_EQ(
            "warning  userinfo-full         -    cut\n"
            "error    record-missing        15   no record file\n"
            "info     dual-app-persona-bit  96   bit\n"
            "warning  record-unlisted       160  unlisted\n",
            findingsTable(kFindings));
    EXPECT_EQ("", findingsTable({}));
}

TEST(FindingsTest, JsonHasOneObjectAFindingAndNullForNoOneUser) {
    EXPECT_EQ(R"([
  {"check": "userinfo-full", "severity": "warning", "user": null, "message": "cut"},
  {"check": "record-missing", "severity": "error", "user": 15, "message": "no record file"},
  {"check": "dual-app-persona-bit", "severity": "info", "user": 96, "message": "bit"},
  {"check": "record-unlisted", "severity": "warning", "user": 160, "message": "unlisted"}
]
)",
              findingsJson(kFindings));
    EXPECT_EQ("[]\n", findingsJson({}));
}

TEST(FindingsTest, JsonEscapesWhatAMessageQuotes) {
    struct Case {
        std::string message;
        std::string json;
    };
    for (const Case& c : {
                 Case{R"(mount point "/mnt/user/30/a\"b")",
                      R"("mount point \"/mnt/user/30/a\\\"b\"")"},
                 Case{"tab\there\nand\x01", R"("tab\u0009here\u000aand\u0001")"},
                 Case{"\x7f", R"("\u007f")"},
         }) {
        std::string json = findingsJson({{"c", Severity::kError, 1, c.message}});
        EXPECT_EQ("[\n  {\"check\": \"c\", \"severity\": \"error\", \"user\": 1, \"message\": " +
                          c.json + "}\n]\n",
                  json)
                << c.message;
    }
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
        for (Severity severity : c.severities) findings.push_back({"c", severity, 1, "m"});
        EXPECT_EQ(c.attention, needsAttention(findings)) << c.severities.size();
    }
}

}  // namespace
}  // namespace vestro::tool
