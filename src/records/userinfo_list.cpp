// SPDX-License-Identifier: Apache-2.0
#include "records/userinfo_list.h"

#include "export.h"
#include "records/leading_int.h"
#include "records/user_bits.h"

namespace vestro {

// The ID is cut before its flags word: "0,19:10,48" gives "0" and "19", then "10" and "48". An ID
// that ends the list still counts as an entry, with null flags.
bool UserInfoList::next(Tokens* tokens) {
    tokens->userId = cut(',');
    if (tokens->userId == nullptr) return false;
    tokens->flags = cut(':');
    return true;
}

bool UserInfoList::next(Entry* entry) {
    Tokens tokens;
    if (!next(&tokens)) return false;
    entry->userId = leadingInt(tokens.userId);
    entry->flags = tokens.flags != nullptr ? leadingInt(tokens.flags) : 0;
    return true;
}

int32_t userFlagsInList(int32_t userId, char* list) {
    UserInfoList entries(list);
    UserInfoList::Tokens tokens;
    // Only the flags word of the entry that matches is converted.
    while (entries.next(&tokens)) {
        // The first match decides, so a later duplicate of the ID is never read.
        if (leadingInt(tokens.userId) != userId) continue;
        return tokens.flags != nullptr ? leadingInt(tokens.flags) : 0;
    }
    return 0;
}

int personasInList(int32_t* ids, uint64_t capacity, char* list) {
    if (capacity == 0 || ids == nullptr) return 0;
    UserInfoList entries(list);
    UserInfoList::Entry entry;
    uint64_t stored = 0;
    while (entries.next(&entry)) {
        // Flags 48 (0x30) hold the 0x20 bit and pass; 19 (0x13) do not.
        if ((entry.flags & kPersonaFlag) == 0) continue;
        ids[stored++] = entry.userId;
        // Equality is enough because a capacity of 0 was turned away above.
        if (stored == capacity) break;
    }
    return static_cast<int>(stored);
}

}  // namespace vestro

// list must be writable, as the scan cuts it in place.
VESTRO_EXPORT int getUserFlagsProp(int user_id, char* list) {
    return vestro::userFlagsInList(user_id, list);
}

VESTRO_EXPORT int scanZelkUsers(int* ids, uint64_t capacity, char* list) {
    return vestro::personasInList(ids, capacity, list);
}
