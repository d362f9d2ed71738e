// SPDX-License-Identifier: Apache-2.0
#include "device/user_sources.h"

#include <cutils/properties.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <vestro/vestro.h>

#include <algorithm>
#include <memory>
#include <string>

#include "device/device.h"
#include "device/user_ids.h"

namespace vestro::tool {
namespace {

// Where a scan fills the array it was given there may be more: it is asked again with more room.
constexpr size_t kFirstScanCapacity = 64;

std::set<int> listRecordFiles() {
    std::set<int> ids;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(kUsersDir), closedir);
    if (!dir) {
        // A host has no users directory; anywhere else its absence or refusal is worth a word.
        if (errno != ENOENT) fprintf(stderr, "vestro: %s: %s\n", kUsersDir, strerror(errno));
        return ids;
    }
    while (dirent* entry = readdir(dir.get())) {
        if (std::optional<int> id = recordFileUserId(entry->d_name)) ids.insert(*id);
    }
    return ids;
}

std::optional<std::string> readUserinfo() {
    // As the library reads it: its first kPropertyValueLength bytes, an empty value unset.
    char value[PROPERTY_VALUE_MAX];
    property_get(kUserinfoProperty, value, kUserinfoUnset);
    if (strcmp(value, kUserinfoUnset) == 0) return std::nullopt;
    return value;
}

// The library stores at most the capacity it is given; room for one more than the tool takes
// tells a list of kMaxScannedIds from a longer one.
ScannedIds scanned(int (*scan)(int* ids, uint64_t capacity)) {
    ScannedIds result;
    std::vector<int>& ids = result.ids;
    for (size_t capacity = kFirstScanCapacity;;
         capacity = std::min(capacity * 2, kMaxScannedIds + 1)) {
        ids.resize(capacity);
        const size_t count = static_cast<size_t>(std::max(scan(ids.data(), ids.size()), 0));
        if (count < capacity || capacity > kMaxScannedIds) {
            result.cut = count > kMaxScannedIds;
            ids.resize(std::min(count, kMaxScannedIds));
            return result;
        }
    }
}

}  // namespace

UserSources readUserSources() {
    UserSources sources;
    sources.recordFiles = listRecordFiles();
    sources.userinfo = readUserinfo();
    if (sources.userinfo) sources.userinfoIds = userinfoListIds(*sources.userinfo);
    sources.personas = scanned(scanZelkPersonas);
    return sources;
}

ScannedIds readPersonaList() {
    return scanned(scanLegacyPersonas);
}

std::vector<int> allUserIds(const UserSources& sources) {
    std::set<int> ids = sources.recordFiles;
    ids.insert(sources.userinfoIds.begin(), sources.userinfoIds.end());
    ids.insert(sources.personas.ids.begin(), sources.personas.ids.end());
    return {ids.begin(), ids.end()};
}

}  // namespace vestro::tool
