#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vestro::tool {

enum class Severity { kInfo, kWarning, kError };

// "info", "warning" or "error".
const char* severityName(Severity severity);

// One inconsistency that vestro check found.
struct Finding {
    std::string check;  // the name of the check that found it
    Severity severity;
    std::optional<int> user;  // the user it is about; none for the device as a whole
    std::string message;      // printable ASCII: quoted() wraps any text taken from the device
};

// One finding a line, "SEVERITY CHECK USER MESSAGE", the columns aligned; "-" for no one user.
std::string findingsTable(const std::vector<Finding>& findings);
// One JSON array, one object a finding, in the order given.
std::string findingsJson(const std::vector<Finding>& findings);

// Whether a finding is a warning or an error: what makes check exit with 1.
bool needsAttention(const std::vector<Finding>& findings);

}  // namespace vestro::tool
