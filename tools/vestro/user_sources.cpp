#include "user_sources.h"

#include <stdlib.h>
#include <string.h>

#include <charconv>

namespace vestro::tool {
namespace {

constexpr std::string_view kRecordSuffix = ".xml";

}  // namespace

std::optional<int> recordFileUserId(std::string_view name) {
    if (!name.ends_with(kRecordSuffix)) return std::nullopt;
    std::string_view digits = name.substr(0, name.size() - kRecordSuffix.size());
    int id = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // "010.xml" or "+10.xml" is no user's: the platform writes the ID as "%d".
    if (std::to_string(id) != digits) return std::nullopt;
    return id;
}

std::vector<int> userinfoListIds(std::string list) {
    std::vector<int> ids;
    char* position = nullptr;
    for (char* id = strtok_r(list.data(), ",", &position); id != nullptr;
         id = strtok_r(nullptr, ",", &position)) {
        ids.push_back(static_cast<int>(strtol(id, nullptr, 10)));
        if (strtok_r(nullptr, ":", &position) == nullptr) break;
    }
    return ids;
}

}  // namespace vestro::tool
