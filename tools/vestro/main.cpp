// vestro: asks libvestro about the device's users and storage, or calls any one of its functions,
// on the device or on a snapshot of one.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "log_capture.h"
#include "options.h"
#include "snapshot.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

int usageError(const std::string& why, const std::string& usage) {
    fprintf(stderr, "vestro: %s\n%s\n", why.c_str(), usage.c_str());
    return kUsageError;
}

// Standard output is written through its buffer and checked once, at the end: an answer cut short
// (a full disk) is a failure. A reader that went away (`| head -n 1`) needs no message; with
// SIGPIPE at its default the kernel ends the tool before it gets here.
int finishOutput(int status) {
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    if (errno != EPIPE) {
        fprintf(stderr, "vestro: cannot write standard output: %s\n",
                errno != 0 ? strerror(errno) : "a write failed");
    }
    return kFailure;
}

int runCommand(const vestro::tool::Options& options, vestro::tool::PreparedCall& call) {
    using namespace vestro::tool;
    if (options.command == "users") return runUsers(options.json, options.log);
    if (options.command == "storage") return runStorage(options.json, options.log);
    return runCall(call, options.log);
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
        fputs(helpText().c_str(), stdout);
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
    // The mounts of a snapshot's namespace are the host's, bound in: a forced unmount aborts a
    // network or FUSE file system's requests on the host too, whatever a snapshot's table lists.
    if (!options.device.empty() && call.function != nullptr &&
        call.function->name == std::string_view("umount_sub_dirs")) {
        fprintf(stderr,
                "vestro: umount_sub_dirs would force-unmount the host's file systems; "
                "with --device it is not called\n");
        return kFailure;
    }
    if (options.log) keepLogLines();
    if (!options.device.empty() && !enterSnapshot(options.device, &why)) {
        fprintf(stderr, "vestro: %s\n", why.c_str());
        return kFailure;
    }
    return finishOutput(runCommand(options, call));
}
