// SPDX-License-Identifier: Apache-2.0
#include "commands/storage_command.h"

#include <stdio.h>

#include "answers/library_answers.h"
#include "answers/storage_report.h"
#include "commands/exit_status.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {

int askStorage(const Options& options, DeviceAnswers* answers) {
    answers->write(storageReport(askAboutStorage()));
    if (options.log) printLogLines(stderr);
    return kSuccess;
}

int runStorage(const Options& options) {
    // Each answer's meaning is fixed, and "yes" the wider answer.
    const Report widest = storageReport({.sdcardfsEnabled = 1, .fbeSupported = 1});
    return runOnEachDevice(options, fleetColumns(widest.headings, widest), askStorage);
}

}  // namespace vestro::tool
