#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestro::tool {

// The user whose record file in the users directory bears this name ("10.xml" for user 10): the
// name the platform gives it, the ID in plain decimal. Any other name is no record file.
std::optional<int> recordFileUserId(std::string_view name);

// The user IDs of the entries of a userinfo list "id,flags:id,flags...", cut as the platform cuts
// it: an ID ends at ",", a flags word at ":", and each is read by its leading integer.
std::vector<int> userinfoListIds(std::string list);

}  // namespace vestro::tool
