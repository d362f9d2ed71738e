// SPDX-License-Identifier: Apache-2.0
// The userinfo list on any text, checked against strtok_r() itself cutting a copy with the same
// alternating separators and strtoll() converting each token: the same entries, the same bytes left
// behind, and the lookup and the scan answering from those entries. The first two bytes choose the
// scan's capacity and the user looked up.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "records/userinfo.h"

namespace {

// The flags bit of a persona.
constexpr int32_t kPersonaBit = 0x20;

// A user file's number: white space, a sign, decimal digits; saturated at 64 bits out of range,
// then its low 32 bits, so that a flags word written unsigned keeps its bits.
int32_t number(const char* text) {
    return static_cast<int32_t>(static_cast<uint32_t>(strtoll(text, nullptr, 10)));
}

using Entries = std::vector<std::pair<int32_t, int32_t>>;

Entries cutWithStrtok(std::string* text) {
    Entries entries;
    char* position = nullptr;
    char* id = strtok_r(text->data(), ",", &position);
    while (id != nullptr) {
        const char* flags = strtok_r(nullptr, ":", &position);
        entries.emplace_back(number(id), flags ? number(flags) : 0);
        id = strtok_r(nullptr, ",", &position);
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const uint64_t capacity = data[0] % 16;
    const int32_t wanted = static_cast<int8_t>(data[1]);
    const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string list = input.substr(0, input.find('\0'));

    std::string expectedBytes = list;
    const Entries expected = cutWithStrtok(&expectedBytes);

    std::string cut = list;
    vestro::UserInfoList entries(cut.data());
    Entries seen;
    vestro::UserInfoList::Entry entry;
    while (entries.next(&entry)) seen.emplace_back(entry.userId, entry.flags);
    if (seen != expected || cut != expectedBytes) __builtin_trap();

    int32_t flags = 0;
    for (const auto& [id, entryFlags] : expected) {
        if (id == wanted) {
            flags = entryFlags;
            break;
        }
    }
    std::string copy = list;
    if (vestro::userFlagsInList(wanted, copy.data()) != flags) __builtin_trap();

    std::vector<int32_t> personas;
    for (const auto& [id, entryFlags] : expected) {
        if (personas.size() < capacity && (entryFlags & kPersonaBit) != 0) {
            personas.push_back(id);
        }
    }
    constexpr int32_t kGuard = 0x5a5a5a5a;
    std::vector<int32_t> ids(capacity + 1, kGuard);
    copy = list;
    const int stored = vestro::personasInList(ids.data(), capacity, copy.data());
    if (stored < 0 || static_cast<size_t>(stored) != personas.size()) __builtin_trap();
    if (!std::equal(personas.begin(), personas.end(), ids.begin())) __builtin_trap();
    if (std::any_of(ids.begin() + stored, ids.end(), [](int32_t id) { return id != kGuard; })) {
        __builtin_trap();
    }
    if (capacity == 0 && copy != list) __builtin_trap();
    return 0;
}
