#pragma once

#include <vector>

namespace vestro::tool {

// Every user that the device knows of, sorted: the record files present in the users directory,
// the entries of the userinfo property, and the personas that the library lists.
std::vector<int> findUserIds();

}  // namespace vestro::tool
