#include "user_ids.h"

#include <android-base/properties.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <vestro/vestro.h>

#include <memory>
#include <set>
#include <string>

#include "user_sources.h"

namespace vestro::tool {
namespace {

constexpr char kUsersDir[] = "/data/system/users";
constexpr char kUserinfoProperty[] = "persist.sys.zelk.userinfo";
constexpr char kUnset[] = "none";
// The library reads a property into the platform's 92 bytes, so it sees at most 91 characters.
constexpr size_t kPropertyValueLength = 91;
constexpr uint64_t kMaxPersonas = 1024;

void addRecordFiles(std::set<int>* ids) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(kUsersDir), closedir);
    if (!dir) {
        // A host has no users directory; anywhere else its absence or refusal is worth a word.
        if (errno != ENOENT) fprintf(stderr, "vestro: %s: %s\n", kUsersDir, strerror(errno));
        return;
    }
    while (dirent* entry = readdir(dir.get())) {
        if (std::optional<int> id = recordFileUserId(entry->d_name)) ids->insert(*id);
    }
}

void addUserinfoEntries(std::set<int>* ids) {
    std::string list = android::base::GetProperty(kUserinfoProperty, kUnset);
    list.resize(std::min(list.size(), kPropertyValueLength));
    if (list == kUnset) return;
    for (int id : userinfoListIds(list)) ids->insert(id);
}

void addPersonas(std::set<int>* ids) {
    std::vector<int> personas(kMaxPersonas);
    int count = scanZelkPersonas(personas.data(), personas.size());
    for (int i = 0; i < count && i < static_cast<int>(personas.size()); ++i) {
        ids->insert(personas[i]);
    }
}

}  // namespace

std::vector<int> findUserIds() {
    std::set<int> ids;
    addRecordFiles(&ids);
    addUserinfoEntries(&ids);
    addPersonas(&ids);
    return {ids.begin(), ids.end()};
}

}  // namespace vestro::tool
