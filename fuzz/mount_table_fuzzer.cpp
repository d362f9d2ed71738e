// SPDX-License-Identifier: Apache-2.0
// The two readings of the mount table over any table text, each held against a plain reference:
// isMountedPath's against the fgets() and sscanf() reading that defines it, umount_sub_dirs's
// against a line-by-line split with a string stream. The first byte of the input sizes the block
// the tables are read through, so that pieces and lines meet its ends at every offset; the first
// line is the path (and the prefix); the rest is the table.

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "storage/mount_table.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

int fileOf(const std::string& text) {
    int fd = memfd_create("mount_table_fuzzer", MFD_CLOEXEC);
    if (fd < 0) __builtin_trap();
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) __builtin_trap();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// The reading that isMountedPath has always had, from a stream.
bool referenceHasMountPoint(const std::string& table, const char* path) {
    if (table.empty()) return false;
    std::vector<char> text(table.begin(), table.end());
    FILE* stream = fmemopen(text.data(), text.size(), "r");
    if (stream == nullptr) __builtin_trap();
    char line[vestro::kMountLineSize] = {};
    char device[vestro::kItemSize] = {};
    char mountPoint[vestro::kItemSize] = {};
    char type[vestro::kItemSize] = {};
    bool found = false;
    while (!found && fgets(line, sizeof(line), stream) != nullptr) {
        if (size_t length = strlen(line); length > 0) line[length - 1] = '\0';
        sscanf(line, "%255s %255s %255s\n", device, mountPoint, type);
        found = strcmp(mountPoint, path) == 0;
    }
    fclose(stream);
    return found;
}

// umount_sub_dirs's recording: the second item of each line, cut to 255 bytes, read as a C string.
std::vector<std::string> referenceMountPoints(const std::string& table, const char* prefix) {
    std::vector<std::string> points;
    std::istringstream lines(table);
    std::string line;
    while (points.size() < vestro::kMaxUnmounts && std::getline(lines, line)) {
        std::istringstream items(line);
        std::string device;
        std::string mountPoint;
        if (!(items >> device >> mountPoint)) continue;
        const std::string cut = mountPoint.substr(0, vestro::kItemSize - 1);
        if (strncmp(cut.c_str(), prefix, strlen(prefix)) == 0) points.push_back(cut.c_str());
    }
    return points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    const size_t unmountBlock = 1 + data[0] * 5u;                           // 1 to 1276 bytes
    const size_t mountedBlock = vestro::kMountLineSize - 1 + data[0] * 9u;  // 1023 to 3318
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t newline = input.find('\n');
    if (newline == std::string::npos) return 0;
    const std::string path = input.substr(0, newline);
    const std::string table = input.substr(newline + 1);

    {
        const int fd = fileOf(table);
        std::vector<char> block(mountedBlock);
        vestro::MountTableReader reader(fd, block.data(), block.size());
        const bool found = vestro::tableHasMountPoint(reader, path.c_str());
        if (found != referenceHasMountPoint(table, path.c_str())) __builtin_trap();
        close(fd);
    }
    {
        const int fd = fileOf(table);
        std::vector<char> block(unmountBlock);
        vestro::MountTableReader reader(fd, block.data(), block.size());
        vestro::UnmountList list;
        vestro::collectMountPoints(reader, path.c_str(), &list);
        const std::vector<std::string> expected = referenceMountPoints(table, path.c_str());
        if (static_cast<size_t>(list.size()) != expected.size()) __builtin_trap();
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i) == nullptr || expected[i] != list.at(i)) __builtin_trap();
        }
        close(fd);
    }
    return 0;
}
