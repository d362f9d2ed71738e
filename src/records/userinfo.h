// SPDX-License-Identifier: Apache-2.0
#pragma once

// The userinfo property: the list it holds, and the answers read from it or, where it is unset,
// from the user files.

#include <stdint.h>

namespace vestro {

inline constexpr char kUserInfoProperty[] = "persist.sys.zelk.userinfo";

// A userinfo list, "id,flags:id,flags...", read entry by entry and cut in place as strtok_r()
// cuts, with the separator set changing at every cut: "," ends an ID and ":" ends a flags word,
// never the reverse. The cutting position is this object's own, so lists on other threads are
// never disturbed.
class UserInfoList {
public:
    struct Entry {
        int32_t userId;
        int32_t flags;  // 0 where the ID has no flags word after it
    };

    // A null text is an empty list.
    explicit UserInfoList(char* text) : rest_(text) {}
    UserInfoList(const UserInfoList&) = delete;
    UserInfoList& operator=(const UserInfoList&) = delete;

    // The tokens of an entry, not yet converted.
    struct Tokens {
        const char* userId;
        const char* flags;  // null where the ID has no flags word after it
    };

    // Cuts the next entry (its ID and, whether wanted or not, its flags word, so that the two kinds
    // of token keep alternating). False when no ID token is left.
    bool next(Entry* entry);
    bool next(Tokens* tokens);

private:
    // Tokens are a few bytes long: cut here, with a plain loop, rather than by calls.
    char* cut(char separator) {
        if (rest_ == nullptr) return nullptr;
        while (*rest_ == separator) ++rest_;
        // Only separators, or nothing, were left: no token now, and none later.
        if (*rest_ == '\0') return nullptr;
        char* token = rest_;
        char* end = token;
        while (*end != '\0' && *end != separator) ++end;
        if (*end != '\0') *end++ = '\0';
        rest_ = end;
        return token;
    }

    char* rest_;
};

// The flags word of the first entry of list for userId; 0 when no entry has that ID.
int32_t userFlagsInList(int32_t userId, char* list);

// Stores the IDs of the entries whose flags word has the persona bit, in list order, and returns
// how many. Stops cutting as soon as capacity IDs are stored; with a capacity of 0 the list is
// left as it was.
int personasInList(int32_t* ids, uint64_t capacity, char* list);

// The user's flags word: from the userinfo property when it is set, otherwise from the user's
// record file. A user missing from a set property has the flags word 0.
int32_t userFlags(int32_t userId);

// The personas: from the userinfo property when it is set, otherwise from the persona list.
int zelkPersonas(int32_t* ids, uint64_t capacity);

}  // namespace vestro
