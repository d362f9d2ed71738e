// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace vestro::tool {

// The most IDs the tool takes from one of the library's scans, as `call` allows for CAPACITY: far
// more than any device has. Where a scan lists more, the rest are left out, and that is said.
inline constexpr size_t kMaxScannedIds = 65536;

// The IDs that one of the library's scans lists, in its order, and whether it listed more than
// kMaxScannedIds (the rest left out).
struct ScannedIds {
    std::vector<int> ids;
    bool cut = false;
};

// Why a scan that listed more than kMaxScannedIds IDs may leave a user out: "lists more than ...".
std::string scanCutReason();
// The line said on standard error where scan listed more than kMaxScannedIds IDs.
std::string scanCutLine(const char* scan);

}  // namespace vestro::tool
