// SPDX-License-Identifier: Apache-2.0
// vestro: asks libvestro about the device's users and storage, or calls any one of its functions,
// on the device or on a snapshot of one; takes snapshots and compares two.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "commands/help_command.h"

namespace {

// Standard output is written through its buffer and checked once, at the end: an answer cut short
// (a full disk) is trouble. A reader that went away (`| head -n 1`)
// needs no message; with SIGPIPE at its default the kernel ends the tool before it gets here.
int finishOutput(int status) {
    // A write that failed on the way (output larger than the buffer) left its errno; the flush
    // then has nothing left to write and reports none of its own.
    const int earlier = errno;
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    const int error = errno != 0 ? errno : earlier;
    if (error != EPIPE) {
        fprintf(stderr, "vestro: cannot write standard output: %s\n",
                error != 0 ? strerror(error) : "a write failed");
    }
    return vestro::tool::kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vestro::tool;
    Options options;
    std::string why;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), commandTable(), &options,
                      &why)) {
        if (options.command != nullptr) return usageError(*options.command, why);
        fprintf(stderr, "vestro: %s\n%s\n", why.c_str(), kUsage);
        return kTrouble;
    }
    if (options.command == nullptr) {
        printf("%s\n", versionText().c_str());
        return finishOutput(kSuccess);
    }
    if (!readDevicesFrom(&options, &why)) {
        sayError(why);
        return kTrouble;
    }
    return finishOutput(options.command->run(options));
}
