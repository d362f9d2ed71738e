// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>
#include <vestro/vestro.h>

#include "commands.h"
#include "log_capture.h"
#include "report.h"

namespace vestro::tool {

int runStorage(bool json, bool showLog) {
    StorageReport storage;
    storage.sdcardfsEnabled = isSdcardfsEnabled();
    storage.fbeSupported = isFBESupported();
    storage.odeInProgress = isOdeInProgress();
    fputs(render(storageReport(storage), json).c_str(), stdout);
    if (showLog) printLogLines(stderr);
    return 0;
}

}  // namespace vestro::tool
