#include "user_ids.h"

#include <android-base/properties.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <vestro/vestro.h>

#include <algorithm>
#include <memory>
#include <string>

#include "user_sources.h"

namespace vestro::tool {
namespace {

constexpr uint64_t kMaxPersonas = 1024;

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
    std::string list = android::base::GetProperty(kUserinfoProperty, kUserinfoUnset);
    list.resize(std::min(list.size(), kPropertyValueLength));
    if (list == kUserinfoUnset) return std::nullopt;
    return list;
}

std::vector<int> scanned(int (*scan)(int* ids, uint64_t capacity)) {
    std::vector<int> ids(kMaxPersonas);
    int count = scan(ids.data(), ids.size());
    ids.resize(std::clamp(count, 0, static_cast<int>(ids.size())));
    return ids;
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

std::vector<int> readPersonaList() {
    return scanned(scanLegacyPersonas);
}

std::vector<int> allUserIds(const UserSources& sources) {
    std::set<int> ids = sources.recordFiles;
    ids.insert(sources.userinfoIds.begin(), sources.userinfoIds.end());
    ids.insert(sources.personas.begin(), sources.personas.end());
    return {ids.begin(), ids.end()};
}

}  // namespace vestro::tool
