// SPDX-License-Identifier: Apache-2.0
#include "device/scanned_ids.h"

namespace vestro::tool {

std::string scanCutReason() {
    return "lists more than " + std::to_string(kMaxScannedIds) +
           " IDs, the most the tool takes: the rest are left out";
}

std::string scanCutLine(const char* scan) {
    return std::string("vestro: ") + scan + " " + scanCutReason() + "\n";
}

}  // namespace vestro::tool
