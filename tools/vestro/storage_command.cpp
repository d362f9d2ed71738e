// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>
#include <vestro/vestro.h>

#include "commands.h"
#include "device_answers.h"
#include "exit_status.h"
#include "log_capture.h"
#include "report.h"

namespace vestro::tool {

// Gathers three storage answers from the library and prints them on standard output, in the form
// options.json selects; when showDevice fails nothing is asked or printed here, and captured log
// lines follow on standard error.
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
