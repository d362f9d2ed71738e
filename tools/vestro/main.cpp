// vestro: asks libvestro about the device's users and storage, or calls any one of its functions,
// on the device or on a snapshot of one.

#include <stdio.h>

#include <string>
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
        return 0;
    }
    // A call's line is checked whole before anything is set up, so a bad one calls nothing.
    PreparedCall call;
    std::string usage;
    if (options.command == "call" && !prepareCall(options.arguments, &call, &why, &usage)) {
        return usageError(why, usage);
    }
    if (options.log) keepLogLines();
    if (!options.device.empty() && !enterSnapshot(options.device, &why)) {
        fprintf(stderr, "vestro: %s\n", why.c_str());
        return kFailure;
    }
    if (options.command == "users") return runUsers(options.json, options.log);
    if (options.command == "storage") return runStorage(options.json, options.log);
    if (options.command == "check") return runCheck(options.json, options.log);
    return runCall(call, options.log);
}
