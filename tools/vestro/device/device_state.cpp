// SPDX-License-Identifier: Apache-2.0
#include "device/device_state.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>
#include <vestro/vestro.h>

#include <string>
#include <string_view>

#include "device/device.h"
#include "mount_lines.h"

namespace vestro::tool {

bool holdsPersonaState(int fd) {
    // readline's lines, a block read at a time rather than a byte: each of at most kLineSize - 1
    // bytes, its newline the last; a longer one, a last one without its newline, or a failed read
    // ends the reading there.
    char block[8192];
    std::string line;
    char token[kTokenSize];
    for (;;) {
        const ssize_t got = TEMP_FAILURE_RETRY(read(fd, block, sizeof(block)));
        if (got <= 0) return false;
        for (std::string_view rest(block, static_cast<size_t>(got)); !rest.empty();) {
            const size_t newline = rest.find('\n');
            const size_t taken = newline == std::string_view::npos ? rest.size() : newline + 1;
            line.append(rest.substr(0, taken));
            rest.remove_prefix(taken);
            if (line.size() > kLineSize - 1) return false;
            if (line.back() != '\n') break;
            // As readline stores it: a NUL after it, and the key looked for up to its first NUL.
            if (parse_token(line.c_str(), kPersonaStateKey, token) == 0) return true;
            line.clear();
        }
    }
}

std::string personaRecordPath(int userId) {
    char path[kPathSize] = {};
    getUserXmlPath(userId, path);
    return path;
}

bool readDeviceState(DeviceState* state, std::string* why) {
    std::string table;
    // /proc/mounts is a link to the process's own table.
    if (!sandbox::readMountTable(kMountsFile, &table)) {
        *why = std::string(kMountsFile) + ": " + strerror(errno);
        return false;
    }
    state->mountPoints = sandbox::mountPointsOf(table);
    state->sources = readUserSources();
    // With the property unset, scanZelkPersonas has just read the persona list.
    const ScannedIds list = state->sources.userinfo ? readPersonaList() : state->sources.personas;
    state->personaList = list.ids;
    state->personaListCut = list.cut;

    const std::vector<int> ids = allUserIds(state->sources);
    state->known.insert(ids.begin(), ids.end());
    state->known.insert(state->personaList.begin(), state->personaList.end());
    for (int id : state->sources.personas.ids) {
        if (isDualAppUserId(id) == 0) state->personas.insert(id);
    }
    for (int id : state->known) {
        if (isManagedProfile(id) == 1) state->personas.insert(id);
    }
    return true;
}

}  // namespace vestro::tool
