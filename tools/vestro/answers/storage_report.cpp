// SPDX-License-Identifier: Apache-2.0
#include "answers/storage_report.h"

#include <string>
#include <vector>

namespace vestro::tool {

Report storageReport(const StorageReport& storage) {
    auto row = [](const char* meaning, const char* key, bool answer, const char* function,
                  int result) {
        return std::vector<Field>{
                {"", Json::null(), meaning},
                {key, Json::boolean(answer), yesNo(answer)},
                {"", Json::null(), std::string(function) + "() = " + std::to_string(result)},
        };
    };
    Report report;
    report.shape = Report::Shape::kObject;
    report.headings = {"STORAGE", "ANSWER", "CALL"};
    report.rows = {
            row("sdcardfs", "sdcardfs", storage.sdcardfsEnabled != 0, "isSdcardfsEnabled",
                storage.sdcardfsEnabled),
            row("file-based encryption", "fileBasedEncryption", storage.fbeSupported == 1,
                "isFBESupported", storage.fbeSupported),
            row("ODE in progress", "odeInProgress", storage.odeInProgress == 0, "isOdeInProgress",
                storage.odeInProgress),
    };
    return report;
}

}  // namespace vestro::tool
