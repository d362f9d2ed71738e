// The mount-table reading of isMountedPath and umount_sub_dirs over any table text, read from a
// memory stream. The input's first line is the path (and the prefix); the rest is the table.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "storage/mount_table.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

bool hasMountPoint(const std::string& table, const std::string& path) {
    std::vector<char> text(table.begin(), table.end());
    FILE* stream = fmemopen(text.data(), text.size(), "re");
    if (stream == nullptr) return false;
    bool found = vestro::mountTableHas(stream, path.c_str());
    fclose(stream);
    return found;
}

// A path the table's own format can carry whole: one item of 1 to 255 bytes.
bool isPlainItem(const std::string& path) {
    if (path.empty() || path.size() >= vestro::kItemSize) return false;
    for (unsigned char c : path) {
        if (c == '\0' || c == ' ' || (c >= '\t' && c <= '\r')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    if (newline == std::string::npos) return 0;
    const std::string path = input.substr(0, newline);
    const std::string table = input.substr(newline + 1);
    if (table.empty()) return 0;

    hasMountPoint(table, path);
    // A first line that lists the path as its mount point is always found.
    if (isPlainItem(path) && !hasMountPoint("dev " + path + " type rw 0 0\n" + table, path)) {
        __builtin_trap();
    }

    std::vector<char> text(table.begin(), table.end());
    FILE* stream = fmemopen(text.data(), text.size(), "re");
    if (stream == nullptr) return 0;
    {
        vestro::UnmountList list;
        vestro::collectMountPoints(stream, path.c_str(), &list);
        const size_t prefixLength = strlen(path.c_str());
        if (list.size() < 0 || list.size() > vestro::kMaxUnmounts) __builtin_trap();
        for (int i = 0; i < list.size(); ++i) {
            const char* point = list.at(i);
            if (point == nullptr) continue;  // a copy that could not be made
            if (strlen(point) >= vestro::kItemSize) __builtin_trap();
            if (strncmp(point, path.c_str(), prefixLength) != 0) __builtin_trap();
        }
    }
    fclose(stream);
    return 0;
}
