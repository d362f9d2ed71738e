// SPDX-License-Identifier: Apache-2.0
#include "answers/call_table.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>
#include <vestro/vestro.h>

#include <algorithm>

#include "device/device.h"
#include "output/log_line.h"
#include "output/printable.h"

namespace vestro::tool {
namespace {

using Args = std::vector<ArgValue>;

constexpr Parameter kUserId = {"USER_ID", ArgType::kInt};
constexpr Parameter kUid = {"UID", ArgType::kUid};
constexpr Parameter kCapacity = {"CAPACITY", ArgType::kCapacity};
constexpr Parameter kList = {"LIST", ArgType::kText};
constexpr Parameter kPath = {"PATH", ArgType::kText};

int asInt(const ArgValue& value) {
    return static_cast<int>(value.number);
}

uid_t asUid(const ArgValue& value) {
    return static_cast<uid_t>(value.number);
}

// The list arguments are cut in place: each call gets its own writable copy.
std::string writable(const ArgValue& value) {
    return value.text;
}

void setResult(int result, CallOutcome* outcome) {
    outcome->result = Json::number(result);
    outcome->resultText = std::to_string(result);
}

void fill(const char* key, Json value, std::string cell, CallOutcome* outcome) {
    outcome->filled.push_back({key, std::move(value), std::move(cell)});
}

void fillText(const char* key, std::string_view text, CallOutcome* outcome) {
    fill(key, Json::text(std::string(text)), quoted(text), outcome);
}

void fillIds(const std::vector<int>& ids, int stored, CallOutcome* outcome) {
    std::string cell;
    std::vector<Json> items;
    int shown = std::clamp(stored, 0, static_cast<int>(ids.size()));
    for (int i = 0; i < shown; ++i) {
        if (i > 0) cell += ' ';
        cell += std::to_string(ids[i]);
        items.push_back(Json::number(ids[i]));
    }
    fill("ids", Json::array(std::move(items)), cell, outcome);
}

// An ID array of the given capacity: never empty, so that the library gets a real address.
std::vector<int> idArray(const ArgValue& capacity) {
    return std::vector<int>(std::max<int64_t>(capacity.number, 1));
}

template <int (*kFunction)(int)>
void userIdCall(const Args& args, CallOutcome* outcome) {
    setResult(kFunction(asInt(args[0])), outcome);
}

template <int (*kFunction)(uid_t)>
void uidCall(const Args& args, CallOutcome* outcome) {
    setResult(kFunction(asUid(args[0])), outcome);
}

template <int (*kFunction)(const char*)>
void pathCall(const Args& args, CallOutcome* outcome) {
    setResult(kFunction(args[0].text.c_str()), outcome);
}

template <int (*kFunction)(void)>
void plainCall(const Args&, CallOutcome* outcome) {
    setResult(kFunction(), outcome);
}

// The descriptor is the caller's to close: the tool closes it after showing it.
template <int (*kFunction)(int)>
void openCall(const Args& args, CallOutcome* outcome) {
    int fd = kFunction(asInt(args[0]));
    setResult(fd, outcome);
    if (fd >= 0) close(fd);
}

template <int (*kFunction)(int*, uint64_t)>
void scanCall(const Args& args, CallOutcome* outcome) {
    std::vector<int> ids = idArray(args[0]);
    int stored = kFunction(ids.data(), args[0].number);
    setResult(stored, outcome);
    fillIds(ids, stored, outcome);
}

void readlineCall(const Args& args, CallOutcome* outcome) {
    const int size = static_cast<int>(args[1].number);
    std::vector<char> buffer(std::max(size, 1));
    errno = 0;
    int length = readline(static_cast<int>(args[0].number), buffer.data(), size);
    int error = errno;
    setResult(length, outcome);
    if (length > 0) {
        fillText("line", std::string_view(buffer.data(), length), outcome);
    } else if (length < 0) {
        fill("errno", Json::number(error), std::to_string(error) + " (" + strerror(error) + ")",
             outcome);
    }
}

void parseTokenCall(const Args& args, CallOutcome* outcome) {
    char token[kTokenSize] = {};
    int result = parse_token(args[0].text.c_str(), args[1].text.c_str(), token);
    setResult(result, outcome);
    if (result == 0) fillText("token", token, outcome);
}

void getUserXmlPathCall(const Args& args, CallOutcome* outcome) {
    char path[kPathSize] = {};
    setResult(getUserXmlPath(asInt(args[0]), path), outcome);
    fillText("path", path, outcome);
}

void getUserFlagsPropCall(const Args& args, CallOutcome* outcome) {
    std::string list = writable(args[1]);
    setResult(getUserFlagsProp(asInt(args[0]), list.data()), outcome);
}

void scanZelkUsersCall(const Args& args, CallOutcome* outcome) {
    std::vector<int> ids = idArray(args[0]);
    std::string list = writable(args[1]);
    int stored = scanZelkUsers(ids.data(), args[0].number, list.data());
    setResult(stored, outcome);
    fillIds(ids, stored, outcome);
}

void macFields(const mac_info& mac, CallOutcome* outcome) {
    fillText("u", mac.u, outcome);
    fillText("object", mac.object, outcome);
    fillText("context", mac.context, outcome);
    fillText("s", mac.s, outcome);
    fillText("category", mac.category, outcome);
}

void parseMacCall(const Args& args, CallOutcome* outcome) {
    std::string context = writable(args[0]);
    mac_info mac = {};
    const char* category = parse_mac(context.data(), &mac);
    outcome->result = category != nullptr ? Json::text(category) : Json::null();
    // Escaped as every other text the tool shows, but whole: it is the answer.
    outcome->resultText = category != nullptr ? printable(category, strlen(category)) : "null";
    macFields(mac, outcome);
}

void dumpMacCall(const Args& args, CallOutcome* outcome) {
    mac_info mac = {};
    char* fields[] = {mac.u, mac.object, mac.context, mac.s, mac.category};
    for (size_t i = 0; i < std::size(fields); ++i) {
        // The field fits: the argument was checked for at most 127 bytes.
        memcpy(fields[i], args[i + 1].text.data(), args[i + 1].text.size());
    }
    setResult(dump_mac(args[0].text.c_str(), &mac), outcome);
}

void setCategoryCall(const Args& args, CallOutcome* outcome) {
    setResult(setCategory(asInt(args[0]), args[1].text.c_str()), outcome);
}

}  // namespace

const std::vector<LibraryFunction>& libraryFunctions() {
    static const std::vector<LibraryFunction> kFunctions = {
            {"readline",
             {{"FILE", ArgType::kFile}, {"SIZE", ArgType::kSize}},
             "reads one newline-terminated line of FILE into a buffer of SIZE bytes",
             readlineCall},
            {"parse_token",
             {{"LINE", ArgType::kText}, {"KEY", ArgType::kText}},
             "the double-quoted value that follows KEY in LINE",
             parseTokenCall},
            {"getUserFlagsXml",
             {kUserId},
             "the \"flags=\" word of the user's record file",
             userIdCall<getUserFlagsXml>},
            {"getUserAttributes",
             {kUserId},
             "the \"attributes=\" word of the user's record file",
             userIdCall<getUserAttributes>},
            {"openUserInfo",
             {kUserId},
             "opens the user's record file: the descriptor, or -1",
             openCall<openUserInfo>},
            {"openPersonaInfo",
             {kUserId},
             "opens the user's persona record file: the descriptor, or -1",
             openCall<openPersonaInfo>},
            {"getUserXmlPath",
             {kUserId},
             "the path of the user's persona record file",
             getUserXmlPathCall},
            {"getUserFlagsProp",
             {kUserId, kList},
             "the flags word of the user's first entry in a userinfo list (10,4144:11,4144)",
             getUserFlagsPropCall},
            {"getUserFlags",
             {kUserId},
             "the user's flags word, from the userinfo property when set, else the record file",
             userIdCall<getUserFlags>},
            {"scanZelkUsers",
             {kCapacity, kList},
             "the users of a userinfo list whose flags have the bit 0x20, at most CAPACITY",
             scanZelkUsersCall},
            {"scanLegacyPersonas",
             {kCapacity},
             "the \"user id=\" values of the persona list, at most CAPACITY",
             scanCall<scanLegacyPersonas>},
            {"scanZelkPersonas",
             {kCapacity},
             "the personas: from the userinfo property when set, else from the persona list",
             scanCall<scanZelkPersonas>},
            {"getUserId",
             {kUid},
             "the user ID of an application UID (the UID divided by 100000)",
             uidCall<getUserId>},
            {"isPersona", {kUid}, "1 when the UID belongs to a persona", uidCall<isPersona>},
            {"isManagedProfile",
             {kUserId},
             "1 when the user is a persona",
             userIdCall<isManagedProfile>},
            {"isZelkUser",
             {kUserId},
             "1 when the user is a persona, by the same test",
             userIdCall<isZelkUser>},
            {"isSecurePersona", {kUserId}, "always 0", userIdCall<isSecurePersona>},
            {"isDualAppUserId",
             {kUserId},
             "1 for the dual-app user IDs 95 to 99",
             userIdCall<isDualAppUserId>},
            {"isSheltra",
             {kUserId},
             "1 for the Sheltra user IDs 150 to 160",
             userIdCall<isSheltra>},
            {"isPremiumContainer",
             {kUserId},
             "1 when the user's attributes word has the premium-container bit",
             userIdCall<isPremiumContainer>},
            {"isCLContainer",
             {kUserId},
             "1 when the user's flags word has the CL-container bit",
             userIdCall<isCLContainer>},
            {"isMorwickUser",
             {kUserId},
             "1 when the user's flags word has either Morwick bit",
             userIdCall<isMorwickUser>},
            {"isDeviceOwner",
             {kUserId},
             "1 for user 0 when the device-owner property is true",
             userIdCall<isDeviceOwner>},
            {"isPersonaSuperLocked",
             {kUserId},
             "0 when the persona is super locked (or has no persona record file)",
             userIdCall<isPersonaSuperLocked>},
            {"canUseExtSdcard",
             {kUid},
             "1 unless the UID belongs to a persona whose record file denies the SD card",
             uidCall<canUseExtSdcard>},
            {"isMountedPath",
             {kPath},
             "1 when PATH is, exactly, a mount point of the mount table",
             pathCall<isMountedPath>},
            {"umount_sub_dirs",
             {{"PREFIX", ArgType::kText}},
             "force-unmounts the mount points that begin with PREFIX, the last listed first",
             pathCall<umount_sub_dirs>},
            {"isDirectory", {kPath}, "1 when anything exists at PATH", pathCall<isDirectory>},
            {"isSdcardfsEnabled",
             {},
             "1 unless the sdcardfs property is 0",
             plainCall<isSdcardfsEnabled>},
            {"isFBESupported",
             {},
             "1 when the crypto type property is \"file\"",
             plainCall<isFBESupported>},
            {"isOdeInProgress",
             {},
             "0 when device encryption is in progress or in an unknown state, -1 when not",
             plainCall<isOdeInProgress>},
            {"parse_mac",
             {{"CONTEXT", ArgType::kText}},
             "splits a security context into its five fields; the category, or null",
             parseMacCall},
            {"dump_mac",
             {{"PREFIX", ArgType::kText},
              {"U", ArgType::kField},
              {"OBJECT", ArgType::kField},
              {"CONTEXT", ArgType::kField},
              {"S", ArgType::kField},
              {"CATEGORY", ArgType::kField}},
             "logs PREFIX and the five fields of a security context",
             dumpMacCall},
            {"setCategory",
             {kUserId, kPath},
             "logs the user ID, then restores the labels of PATH as restoreCon does",
             setCategoryCall},
            {"restoreCon",
             {kPath},
             "has the platform restore the labels of PATH, but in the shared-storage trees",
             pathCall<restoreCon>},
    };
    return kFunctions;
}

const LibraryFunction* findLibraryFunction(std::string_view name) {
    for (const LibraryFunction& function : libraryFunctions()) {
        if (name == function.name) return &function;
    }
    return nullptr;
}

std::string callUsage(const LibraryFunction& function) {
    std::string usage = std::string("vestro call ") + function.name;
    for (const Parameter& arg : function.args) usage += std::string(" ") + arg.name;
    return usage;
}

}  // namespace vestro::tool
