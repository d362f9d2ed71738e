// SPDX-License-Identifier: Apache-2.0
#include "fleet_maker.h"

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tool_run.h"

namespace vestro::tool_run {
namespace {

namespace fs = std::filesystem;

constexpr char kUsers[] = "data/system/users/";
constexpr char kBuildBefore[] = "RP1A.201005.001/7061847";
constexpr char kBuildAfter[] = "RQ1A.210105.003/7005429";
constexpr FleetEdit kEdits[] = {FleetEdit::kFlags, FleetEdit::kPersonaState,
                                FleetEdit::kPersonaAdded, FleetEdit::kPersonaRemoved,
                                FleetEdit::kMountLine};
// Whom each edit is about, by turns: users and personas of the example device, new personas, and
// users that no source names.
constexpr int kUsersOf[][2] = {{21, 20}, {10, 12}, {14, 15}, {13, 12}, {30, 31}};

// The example device's files, read once.
Files exampleDevice() {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(kDevice)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        files.emplace_back(fs::relative(entry.path(), kDevice).string(), content.str());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string* fileAt(Files& files, const std::string& path) {
    for (auto& [relative, content] : files) {
        if (relative == path) return &content;
    }
    return nullptr;
}

void removeFile(Files& files, const std::string& path) {
    std::erase_if(files, [&](const auto& file) { return file.first == path; });
}

// Replaces the first from in the file at path with to.
void replace(Files& files, const std::string& path, const std::string& from,
             const std::string& to) {
    std::string* content = fileAt(files, path);
    if (content == nullptr) return;
    const size_t at = content->find(from);
    if (at != std::string::npos) content->replace(at, from.size(), to);
}

std::string recordPath(int user) {
    return kUsers + std::to_string(user) + ".xml";
}

std::string personaRecordPath(int user) {
    const std::string id = std::to_string(user);
    return kUsers + id + "/" + id + ".xml";
}

std::string personaLine(int user) {
    return "    <user id=\"" + std::to_string(user) + "\" type=\"default\" />\n";
}

// The user's flags in its record file, the example device's decimal word.
std::string flagsOf(Files& files, int user) {
    const std::string* record = fileAt(files, recordPath(user));
    const std::string key = "flags=\"";
    const size_t at = record->find(key) + key.size();
    return record->substr(at, record->find('"', at) - at);
}

void changeFlags(Files& files, int user) {
    const std::string id = std::to_string(user);
    const std::string flags = flagsOf(files, user);
    // 0x100: a bit that no kind of the tool reads, so that only the flags word changes.
    const std::string changed = std::to_string(std::stoul(flags) ^ 0x100);
    replace(files, recordPath(user), "flags=\"" + flags + "\"", "flags=\"" + changed + "\"");
    replace(files, "properties", ":" + id + "," + flags, ":" + id + "," + changed);
}

void addPersona(Files& files, int user) {
    const std::string id = std::to_string(user);
    std::string record = *fileAt(files, recordPath(10));
    record.replace(record.find("id=\"10\""), 7, "id=\"" + id + "\"");
    record.replace(record.find("serialNumber=\"10\""), 17, "serialNumber=\"" + id + "\"");
    std::string personaRecord = *fileAt(files, personaRecordPath(10));
    personaRecord.replace(personaRecord.find("id=\"10\""), 7, "id=\"" + id + "\"");
    files.emplace_back(recordPath(user), record);
    files.emplace_back(personaRecordPath(user), personaRecord);
    replace(files, kUsers + std::string("0/personalist.xml"), "</personas>",
            personaLine(user) + "</personas>");
    replace(files, "properties", ":95,", ":" + id + ",4144:95,");
}

void removePersona(Files& files, int user) {
    const std::string id = std::to_string(user);
    replace(files, "properties", ":" + id + "," + flagsOf(files, user), "");
    removeFile(files, recordPath(user));
    removeFile(files, personaRecordPath(user));
    const std::string* list = fileAt(files, kUsers + std::string("0/personalist.xml"));
    const size_t at = list->find("<user id=\"" + id + "\"");
    const size_t start = list->rfind('\n', at) + 1;
    replace(files, kUsers + std::string("0/personalist.xml"),
            list->substr(start, list->find('\n', at) + 1 - start), "");
}

void applyEdit(Files& files, FleetEdit edit, int user) {
    switch (edit) {
        case FleetEdit::kFlags:
            return changeFlags(files, user);
        case FleetEdit::kPersonaState:
            return replace(files, personaRecordPath(user), " personastate=\"ACTIVE\"", "");
        case FleetEdit::kPersonaAdded:
            return addPersona(files, user);
        case FleetEdit::kPersonaRemoved:
            return removePersona(files, user);
        case FleetEdit::kMountLine:
            return replace(files, "proc/mounts", "/dev/block/dm-8 /mnt/pass_through",
                           "/dev/fuse /mnt/user/" + std::to_string(user) +
                                   "/emulated fuse rw,nosuid,nodev,noexec,noatime 0 0\n"
                                   "/dev/block/dm-8 /mnt/pass_through");
    }
}

// The files under dir in writer.
Files below(const std::string& dir, const Files& files) {
    Files placed = files;
    for (auto& file : placed) file.first = dir + "/" + file.first;
    return placed;
}

}  // namespace

std::vector<FleetDevice> writeFleet(const SnapshotWriter& writer, const std::string& relative,
                                    size_t count) {
    const Files example = exampleDevice();
    if (example.empty()) return {};
    const std::string root = relative.empty() ? "" : relative + "/";
    std::vector<FleetDevice> devices;
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "device-%05zu", i + 1);
        const size_t kind = i % std::size(kEdits);
        const FleetDevice device = {name, kEdits[kind], kUsersOf[kind][i / std::size(kEdits) % 2]};
        Files after = example;
        applyEdit(after, device.edit, device.user);
        replace(after, "properties", kBuildBefore, kBuildAfter);
        if (!writer.write(below(root + "before/" + name, example)) ||
            !writer.write(below(root + "after/" + name, after))) {
            return {};
        }
        devices.push_back(device);
    }
    return devices;
}

}  // namespace vestro::tool_run
