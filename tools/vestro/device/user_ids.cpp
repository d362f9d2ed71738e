// SPDX-License-Identifier: Apache-2.0
#include "device/user_ids.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "device/device.h"

namespace vestro::tool {
namespace {

constexpr std::string_view kRecordSuffix = ".xml";

// Where a user's storage is mounted: a user ID follows the prefix, a "*" standing for any one path
// component (the view of /mnt/runtime).
constexpr std::string_view kStoragePrefixes[] = {
        "/mnt/user/",         "/mnt/pass_through/",
        "/storage/emulated/", "/mnt/runtime/*/emulated/",
        "/data/zelk/sdcard/",
};

// The rest of path after prefix, or nothing where path does not begin with it.
std::optional<std::string_view> afterPrefix(std::string_view path, std::string_view prefix) {
    while (!prefix.empty()) {
        size_t star = prefix.find('*');
        std::string_view literal = prefix.substr(0, star);
        if (!path.starts_with(literal)) return std::nullopt;
        path.remove_prefix(literal.size());
        if (star == std::string_view::npos) break;
        size_t component = path.find('/');
        if (component == 0 || component == std::string_view::npos) return std::nullopt;
        path.remove_prefix(component);
        prefix.remove_prefix(star + 1);
    }
    return path;
}

}  // namespace

std::optional<int> plainUserId(std::string_view text) {
    int id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (std::to_string(id) != text) return std::nullopt;
    return id;
}

std::optional<uid_t> firstApplicationUid(int userId) {
    constexpr uint64_t kLargestUid = std::numeric_limits<uid_t>::max();
    if (userId < 0) return std::nullopt;
    const uint64_t uid =
            uint64_t{static_cast<uint32_t>(userId)} * kUidsPerUser + kFirstApplicationOffset;
    if (uid > kLargestUid) return std::nullopt;
    return static_cast<uid_t>(uid);
}

std::optional<int> recordFileUserId(std::string_view name) {
    if (!name.ends_with(kRecordSuffix)) return std::nullopt;
    return plainUserId(name.substr(0, name.size() - kRecordSuffix.size()));
}

std::optional<int> storageUserId(std::string_view mountPoint) {
    for (std::string_view prefix : kStoragePrefixes) {
        if (std::optional<std::string_view> rest = afterPrefix(mountPoint, prefix)) {
            return plainUserId(rest->substr(0, rest->find('/')));
        }
    }
    return std::nullopt;
}

std::vector<UserinfoEntry> userinfoEntries(std::string list) {
    std::vector<UserinfoEntry> entries;
    char* position = nullptr;
    for (char* id = strtok_r(list.data(), ",", &position); id != nullptr;
         id = strtok_r(nullptr, ",", &position)) {
        UserinfoEntry entry{static_cast<int>(strtol(id, nullptr, 10)), id};
        const char* flags = strtok_r(nullptr, ":", &position);
        if (flags != nullptr) entry.text += std::string(",") + flags;
        entries.push_back(std::move(entry));
        if (flags == nullptr) break;
    }
    return entries;
}

std::vector<int> userinfoListIds(std::string list) {
    std::vector<int> ids;
    for (const UserinfoEntry& entry : userinfoEntries(std::move(list))) ids.push_back(entry.id);
    return ids;
}

}  // namespace vestro::tool
