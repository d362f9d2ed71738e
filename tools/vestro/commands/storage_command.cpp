// SPDX-License-Identifier: Apache-2.0
#include "commands/storage_command.h"

#include <cutils/properties.h>
#include <stdio.h>
#include <unistd.h>

#include <span>

#include "answers/library_answers.h"
#include "answers/storage_report.h"
#include "commands/exit_status.h"
#include "device/device.h"
#include "output/log_capture.h"
#include "output/report.h"

namespace vestro::tool {

namespace {

// Whether the live device holds a device's data: a property of the library's or of the build
// identity, which every device has, or a users directory. A host has none, and the library's
// answers from nothing tell nothing.
bool holdsADevice() {
    if (access(kUsersDir, F_OK) == 0) return true;
    for (const auto& keys : {std::span<const char* const>(kLibraryProperties),
                             std::span<const char* const>(kIdentityProperties)}) {
        for (const char* key : keys) {
            char value[PROPERTY_VALUE_MAX];
            if (property_get(key, value, "") > 0) return true;
        }
    }
    return false;
}

}  // namespace

int askStorage(const Options& options, DeviceAnswers* answers) {
    if (options.devices.empty() && !holdsADevice()) {
        return answers->refuse(
                "nothing of a device to read: no users directory, no property set (on a host, give "
                "--device DIR)");
    }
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
