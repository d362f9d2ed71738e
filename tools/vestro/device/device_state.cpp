// SPDX-License-Identifier: Apache-2.0
#include "device/device_state.h"

#include <errno.h>
#include <string.h>
#include <vestro/vestro.h>

#include "device/device.h"
#include "mount_lines.h"

namespace vestro::tool {

bool holdsPersonaState(int fd) {
    char line[kLineSize];
    char token[kTokenSize];
    while (readline(fd, line, sizeof(line)) > 0) {
        if (parse_token(line, kPersonaStateKey, token) == 0) return true;
    }
    return false;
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
