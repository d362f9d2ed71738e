#include "checks.h"
#include "commands.h"
#include "options.h"

namespace vestro::tool {

std::string versionText() {
    return std::string("vestro ") + VESTRO_VERSION;
}

std::string helpText() {
    std::string text = std::string(kUsage) + "\n\n" + versionText() +
                       R"( asks libvestro, as any caller would, about the device's users and
storage: on the device itself, or with --device about a snapshot taken from one.

Commands:
  users      every user found (record files, the userinfo property, the personas the library
             lists): ID, flags, attributes, kinds, and for personas the lock state and the
             external SD card right
  storage    sdcardfs, file-based encryption and the ODE state
  check      what is inconsistent in the users, personas and storage, found by the checks below:
             one finding a line, SEVERITY CHECK USER MESSAGE ("-" for no one user), sorted by
             user then check; exits with 0 when no finding is a warning or an error, 1 when one
             is (or the device cannot be read), 2 for bad usage
  call       calls one function of the library; prints its return value on the first line,
             then what it filled in
  help       this text

Options:
  --device DIR  answers from the snapshot in DIR: DIR/data/system/users, DIR/properties (getprop's
                output, or key=value lines) and, if present, DIR/proc/mounts, shown read-only at
                the device's paths in a private mount namespace; a snapshot that holds anything
                but directories and regular files (a link, a FIFO, a device node) is refused
  --log         shows the library's log lines, with buffer and priority: after the outcome of call,
                on standard error for users, storage and check (they are dropped otherwise)
  --json        users, storage and check as JSON (check: an array of {"check", "severity",
                "user" (null for no one user), "message"})
  --version     prints the tool's name and version

Checks (vestro check):
)";
    for (const Check& check : allChecks()) {
        text += std::string("  ") + check.name + " (" + severityName(check.severity) + ")\n      " +
                check.summary + "\n";
    }
    text += R"(
Functions (vestro call NAME ARG...):
)";
    for (const LibraryFunction& function : libraryFunctions()) {
        text += "  " + callUsage(function).substr(sizeof("vestro call ") - 1) + "\n";
    }
    text += R"(
Numbers are decimal or 0x hex, with an optional sign: USER_ID -2147483648 to 2147483647,
UID 0 to 4294967295, CAPACITY (of the ID array) 0 to 65536, SIZE (of the buffer) 0 to 1048576.
Texts are passed as given; the fields of dump_mac hold at most 127 bytes, and an argument that
begins with "-" and no digit needs "--" before it. FILE is opened read-only by the tool.
)";
    return text;
}

}  // namespace vestro::tool
