// SPDX-License-Identifier: Apache-2.0
#pragma once

// The userinfo property: the list it holds, and the answers read from it or, where it is unset,
// from the user files.

#include <stddef.h>
#include <stdint.h>

#include "records/record_lines.h"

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

    // Cuts the next entry (its ID and, whether wanted or not, its flags word, so that the two kinds
    // of token keep alternating). False when no ID token is left.
    bool next(Entry* entry);
    // The same, with only the ID converted: flags is the flags token, null where the ID has none.
    // Inline, as the cut is: the call would cost about as much as an entry's bytes.
    [[gnu::always_inline]] bool next(int32_t* userId, const char** flags) {
        if (rest_ == nullptr) return false;
        char* token;
        uint64_t value;
        // Most IDs are a few digits: converted as they are passed over, they read as leadingInt()
        // reads them, as no 18 digits reach 63 bits. Any other token (white space or a sign first,
        // other bytes, more digits) is cut and converted the general way.
        const size_t length = cutDigits(',', &token, &value);
        if (length == 0) {
            token = cut(',');
            if (token == nullptr) return false;
        }
        *userId = length > 0 && length <= 18 ? static_cast<int32_t>(static_cast<uint32_t>(value))
                                             : leadingInt(token);
        if (cutDigits(':', &token, &value) == 0) token = cut(':');
        *flags = token;
        return true;
    }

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

    // The cut of the next token where it is all decimal digits, as most are, in one pass that
    // converts it too (its low 64 bits): its length, or 0 with nothing cut, the leading separators
    // passed over, where it is no such token.
    [[gnu::always_inline]] size_t cutDigits(char separator, char** token, uint64_t* value) {
        while (*rest_ == separator) ++rest_;
        char* end = rest_;
        uint64_t digits = 0;
        for (unsigned d; (d = static_cast<unsigned char>(*end) - unsigned{'0'}) < 10; ++end) {
            digits = digits * 10 + d;
        }
        if (end == rest_ || (*end != separator && *end != '\0')) return 0;
        const size_t length = static_cast<size_t>(end - rest_);
        *token = rest_;
        *value = digits;
        if (*end != '\0') *end++ = '\0';
        rest_ = end;
        return length;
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
