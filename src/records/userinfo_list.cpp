#include "records/userinfo_list.h"

#include <string.h>

#include "classify/user_bits.h"
#include "export.h"
#include "records/leading_int.h"

namespace vestro {

char* UserInfoList::cut(char separator) {
    if (rest_ == nullptr) return nullptr;
    while (*rest_ == separator) ++rest_;
    // Only separators, or nothing, were left: no token now, and none later.
    if (*rest_ == '\0') return nullptr;
    char* token = rest_;
    char* end = strchrnul(token, separator);
    if (*end != '\0') *end++ = '\0';
    rest_ = end;
    return token;
}

bool UserInfoList::next(Entry* entry) {
    const char* id = cut(',');
    if (id == nullptr) return false;
    const char* flags = cut(':');
    entry->userId = leadingInt(id);
    entry->flags = flags != nullptr ? leadingInt(flags) : 0;
    return true;
}

int32_t userFlagsInList(int32_t userId, char* list) {
    UserInfoList entries(list);
    UserInfoList::Entry entry;
    while (entries.next(&entry)) {
        if (entry.userId == userId) return entry.flags;
    }
    return 0;
}

int personasInList(int32_t* ids, uint64_t capacity, char* list) {
    if (capacity == 0 || ids == nullptr) return 0;
    UserInfoList entries(list);
    UserInfoList::Entry entry;
    uint64_t stored = 0;
    while (entries.next(&entry)) {
        if ((entry.flags & USER_FLAG_PERSONA) == 0) continue;
        ids[stored++] = entry.userId;
        if (stored == capacity) break;
    }
    return static_cast<int>(stored);
}

}  // namespace vestro

VESTRO_EXPORT int getUserFlagsProp(int user_id, char* list) {
    return vestro::userFlagsInList(user_id, list);
}

VESTRO_EXPORT int scanZelkUsers(int* ids, uint64_t capacity, char* list) {
    return vestro::personasInList(ids, capacity, list);
}
