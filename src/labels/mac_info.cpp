// SPDX-License-Identifier: Apache-2.0
#include "labels/mac_info.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "export.h"
#include "platform/log.h"

namespace vestro {
namespace {

constexpr size_t kFieldSize = sizeof(mac_info::u);
using Field = char (mac_info::*)[kFieldSize];

// The parts of a context, in the order they stand in it.
constexpr Field kFields[] = {&mac_info::u, &mac_info::object, &mac_info::context, &mac_info::s,
                             &mac_info::category};

// Cuts a context into its parts, one at a time, in place. The position belongs to this cutter, so
// calls on different strings, or on different threads, never meet.
class PartCutter {
public:
    explicit PartCutter(char* text) : next_(text) {}

    // The next part, with the ':' that ends it overwritten by a NUL; empty when none is left.
    // Runs of ':' are skipped, so a part is never empty.
    std::string_view next() {
        next_ += strspn(next_, ":");
        char* part = next_;
        size_t length = strcspn(part, ":");
        next_ = part + length;
        if (*next_ == ':') *next_++ = '\0';
        return {part, length};
    }

private:
    char* next_;
};

}  // namespace

char* parseMac(char* context, mac_info* mac) {
    // Nothing to split: the record reads as one made from a string without parts.
    if (context == nullptr) {
        if (mac != nullptr) memset(mac, 0, sizeof(*mac));
        return nullptr;
    }
    // Nowhere to put the parts: the string is left whole, and not shown.
    if (mac == nullptr) return nullptr;
    // Logged before the split, while the string is still whole.
    VLOG_MAIN_ERROR("parse_mac :: %s", context);

    memset(mac, 0, sizeof(*mac));
    PartCutter cutter(context);
    for (Field field : kFields) {
        std::string_view part = cutter.next();
        if (part.empty()) return nullptr;
        // A longer part is cut; the field's last byte stays NUL from the clearing.
        memcpy(mac->*field, part.data(), std::min(part.size(), kFieldSize - 1));
    }
    return mac->category;
}

int dumpMac(const char* prefix, const mac_info* mac) {
    // A missing prefix or record prints as empty text, never as a null "%s" argument.
    static constexpr mac_info kEmpty = {};
    if (mac == nullptr) mac = &kEmpty;
    return VLOG_MAIN_ERROR("%s :: mac {u:%s object:%s context:%s s:%s category:%s",
                           prefix != nullptr ? prefix : "", mac->u, mac->object, mac->context,
                           mac->s, mac->category);
}

}  // namespace vestro

VESTRO_EXPORT char* parse_mac(char* context, mac_info* mac) {
    return vestro::parseMac(context, mac);
}

VESTRO_EXPORT int dump_mac(const char* prefix, const mac_info* mac) {
    return vestro::dumpMac(prefix, mac);
}
