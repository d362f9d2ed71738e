// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "output/report.h"

namespace vestro::tool {

// What the library answers about the storage, as its functions return it.
struct StorageReport {
    int sdcardfsEnabled = 0;  // isSdcardfsEnabled
    int fbeSupported = 0;     // isFBESupported
    int odeInProgress = 0;    // isOdeInProgress: 0 for yes, -1 for no
};

// A row an answer under STORAGE ANSWER CALL: what it means, yes or no, and the call with its
// result; as JSON one object of the three answers, each true or false.
Report storageReport(const StorageReport& storage);

}  // namespace vestro::tool
