// SPDX-License-Identifier: Apache-2.0
#include "commands/storage_command.h"

#include <stdio.h>

#include "answers/library_answers.h"
#include "answers/storage_report.h"
#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {

int runStorage(const Options& options) {
    if (!showDevice(options)) return kFailure;
    print(storageReport(askAboutStorage()), options.json, stdout);
    if (options.log) printLogLines(stderr);
    return kSuccess;
}

}  // namespace vestro::tool
