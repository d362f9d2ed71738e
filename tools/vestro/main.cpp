// SPDX-License-Identifier: Apache-2.0
// vestro: asks libvestro about the device's users and storage, or calls any one of its functions,
// on the device or on a snapshot of one.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "log_capture.h"
#include "options.h"
#include "printable.h"
#include "snapshot.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

constexpr vestro::tool::Parameter kUserIdParameter = {"ID", vestro::tool::ArgType::kInt};
constexpr char kUserUsage[] = "usage: vestro [--device DIR] [--log] user ID [--json]";

int usageError(const std::string& why, const std::string& usage) {
    fprintf(stderr, "vestro: %s\n%s\n", why.c_str(), usage.c_str());
    return kUsageError;
}

// Standard output is written through its buffer and checked once, at the end: an answer cut short
// (a full disk) is a failure. A reader that went away (`| head -n 1`) needs no message; with
// SIGPIPE at its default the kernel ends the tool before it gets here.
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
    return kFailure;
}

int runCommand(const vestro::tool::Options& options, vestro::tool::PreparedCall& call, int userId) {
    using namespace vestro::tool;
    if (options.command == "users") return runUsers(options.json, options.log);
    if (options.command == "storage") return runStorage(options.json, options.log);
    if (options.command == "check") return runCheck(options.json, options.log);
    if (options.command == "user") return runUser(userId, options.json, options.log);
    return runCall(call, options.json, options.log);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vestro::tool;
    Options options;
    std::string why;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &why)) {
        return usageError(why, kUsage);
    }
    if (options.command == "help") {
        std::string text = helpText();
        if (!options.arguments.empty() && !topicHelp(options.arguments[0], &text)) {
            return usageError("no help on " + quotedCut(options.arguments[0]) +
                                      ": vestro help names the commands and the checks",
                              kUsage);
        }
        fputs(text.c_str(), stdout);
        return finishOutput(0);
    }
    if (options.command == "version") {
        printf("%s\n", versionText().c_str());
        return finishOutput(0);
    }
    // A call's line is checked whole before anything is set up, so a bad one calls nothing.
    PreparedCall call;
    std::string usage;
    if (options.command == "call" && !prepareCall(options.arguments, &call, &why, &usage)) {
        return usageError(why, usage);
    }
    ArgValue userId;
    if (options.command == "user" &&
        !parseArgument(kUserIdParameter, options.arguments[0], &userId, &why)) {
        return usageError("user: " + why, kUserUsage);
    }
    if (options.log) keepLogLines();
    if (!options.device.empty() && !enterSnapshot(options.device, &why)) {
        fprintf(stderr, "vestro: %s\n", why.c_str());
        return kFailure;
    }
    return finishOutput(runCommand(options, call, static_cast<int>(userId.number)));
}
