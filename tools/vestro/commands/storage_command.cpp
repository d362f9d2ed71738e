// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>
#include <vestro/vestro.h>

#include "answers/library_answers.h"
#include "commands/commands.h"
#include "commands/exit_status.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {

StorageReport askAboutStorage() {
    StorageReport storage;
    storage.sdcardfsEnabled = isSdcardfsEnabled();
    storage.fbeSupported = isFBESupported();
    storage.odeInProgress = isOdeInProgress();
    return storage;
}

int runStorage(const Options& options) {
    if (!showDevice(options)) return kFailure;
    fputs(render(storageReport(askAboutStorage()), options.json).c_str(), stdout);
    if (options.log) printLogLines(stderr);
    return kSuccess;
}

}  // namespace vestro::tool
