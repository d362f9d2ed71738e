// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform_fakes.h"

namespace vestro::testing {

// Moves this test process into its own fresh root, once, from main() while it is still
// single-threaded. Returns "" where it did, else why not: then every SandboxTest skips with that.
std::string enterSandbox();

// A test at the library's real paths: skipped outside the sandbox, a fresh tmpfs at /data and a
// reset platform for each test.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A SandboxTest whose mount table is the test's own, written at the library's path: a tmpfs over
// /proc that holds a regular file "mounts" (or none), gone again after the test.
class TableFixtureTest : public SandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void writeTable(const std::string& content);

private:
    bool overProc_ = false;
};

// A test that needs no file: only the platform is reset.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { fakes::resetAll(); }
};

// Makes the directory path and those above it that are missing.
void makeDirs(const std::string& path);

// Writes content to path, making its directories first.
void writeFile(const std::string& path, std::string_view content);

// A line of a user file of exactly length bytes, its newline included: start, then filler.
std::string lineOf(std::string_view start, size_t length);

// The paths of a user's record file and persona record file, where the library opens them.
std::string recordFilePath(int userId);
std::string personaRecordFilePath(int userId);

// The line of a user file that cannot be opened because it is missing, with the caller's prefix.
fakes::LogLine cannotOpen(const std::string& path, std::string_view prefix = "");

// The descriptors this process holds open, to show that a call closes what it opened. Counted
// without /proc, which some tests cover with a table of their own.
int openDescriptorCount();

}  // namespace vestro::testing
