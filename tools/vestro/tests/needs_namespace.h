// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tool_run.h"

namespace vestro::tool_run {

// The tool's runs on a snapshot need a private mount namespace: skipped, with the tool's own
// reason, where this process may not have one.
class NeedsNamespaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ToolRun probe = runTool({"--device", kDevice, "storage"});
        unavailable() =
                probe.status == 2 && probe.err.find("private mount namespace") != std::string::npos
                        ? probe.err
                        : "";
    }
    void SetUp() override {
        if (!unavailable().empty()) GTEST_SKIP() << unavailable();
    }

private:
    static std::string& unavailable() {
        static std::string reason;
        return reason;
    }
};

}  // namespace vestro::tool_run
