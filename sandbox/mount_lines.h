// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one reading of a mount table, shared by the sandbox and the command-line tool.

#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vestro::sandbox {

// The mount points of a mount table in the kernel's format, in table order: the second item of
// each line, as the kernel writes it (escapes such as "\040" stay). Items are parted by blanks and
// tabs, as in a table written by hand; a line of fewer items has none.
inline std::vector<std::string> mountPointsOf(std::string_view table) {
    constexpr std::string_view kBlanks = " \t";
    std::vector<std::string> points;
    while (!table.empty()) {
        std::string_view line = table.substr(0, table.find('\n'));
        table.remove_prefix(std::min(table.size(), line.size() + 1));
        const size_t device = line.find_first_not_of(kBlanks);
        if (device == std::string_view::npos) continue;
        const size_t gap = line.find_first_of(kBlanks, device);
        if (gap == std::string_view::npos) continue;
        const size_t point = line.find_first_not_of(kBlanks, gap);
        if (point == std::string_view::npos) continue;
        points.emplace_back(line.substr(point, line.find_first_of(kBlanks, point) - point));
    }
    return points;
}

// Reads the whole of the mount table at path (through a link, as /proc/mounts is one) into
// table. Returns false with errno set where it cannot be read.
inline bool readMountTable(const char* path, std::string* table) {
    const android::base::unique_fd fd(TEMP_FAILURE_RETRY(open(path, O_RDONLY | O_CLOEXEC)));
    if (!fd.ok()) return false;
    table->clear();
    char block[8192];
    ssize_t got;
    while ((got = TEMP_FAILURE_RETRY(read(fd.get(), block, sizeof(block)))) > 0) {
        table->append(block, static_cast<size_t>(got));
    }
    return got == 0;
}

}  // namespace vestro::sandbox
