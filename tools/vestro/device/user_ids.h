// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestro::tool {

// The user ID written in text, in plain decimal as the platform writes it ("%d"): "10", "-1", not
// "010" or "+10".
std::optional<int> plainUserId(std::string_view text);

// The user whose record file in the users directory bears this name ("10.xml" for user 10): the
// name the platform gives it, the ID in plain decimal. Any other name is no record file.
std::optional<int> recordFileUserId(std::string_view name);

// The first application UID of a user, the one that the SD-card right is asked about: ID x 100000
// + 10000. None where no uid_t holds it, for a negative ID or one past 42949: the UID it would wrap
// to is another user's.
std::optional<uid_t> firstApplicationUid(int userId);

// One entry of a userinfo list: its user ID, and its text as the list holds it ("11,4144").
struct UserinfoEntry {
    int id;
    std::string text;
};

// The entries of a userinfo list "id,flags:id,flags...", cut as the platform cuts it: an ID ends
// at ",", a flags word at ":", and the ID is read by its leading integer.
std::vector<UserinfoEntry> userinfoEntries(std::string list);

// The user IDs of the entries, in list order.
std::vector<int> userinfoListIds(std::string list);

// The user whose storage a mount point is: at or below /mnt/user/<id>, /mnt/pass_through/<id>,
// /storage/emulated/<id>, /mnt/runtime/<view>/emulated/<id> or /data/zelk/sdcard/<id>.
std::optional<int> storageUserId(std::string_view mountPoint);

}  // namespace vestro::tool
