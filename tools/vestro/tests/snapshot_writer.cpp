// SPDX-License-Identifier: Apache-2.0
#include "snapshot_writer.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vestro::tool_run {

namespace fs = std::filesystem;

// Builds a scratch tree on disk and deletes it again. The constructor settles dir_, which stays
// empty when mkdtemp() fails; the destructor then has nothing to remove, and write(), makeDirs()
// and copy() return false. Relative names are resolved below dir_ through path(), and
// writeSmallDevice() hands its fixed list of files to write().
SnapshotWriter::SnapshotWriter(const std::string& parent) {
    const char* tmp = getenv("TMPDIR");
    const std::string base =
            !parent.empty() ? parent : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    std::string name = base + "/vestro-snapshot-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return;
    dir_ = name;
    // mkdtemp() makes the directory with mode 0700, which would shut out other users.
    chmod(dir_.c_str(), 0755);
}

SnapshotWriter::~SnapshotWriter() {
    // The walk below is depth first because remove() takes a directory only once it is empty.
    if (dir_.empty()) return;
    // Without following a link: a snapshot's links may point anywhere.
    nftw(
            dir_.c_str(),
            [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
}

bool SnapshotWriter::write(const Files& files, mode_t mode) const {
    if (dir_.empty()) return false;
    for (const auto& [relative, content] : files) {
        const fs::path full = path(relative);
        std::error_code error;
        // A failure here is not tested: the file then cannot be opened, and the stream's state
        // reports it below.
        fs::create_directories(full.parent_path(), error);
        std::ofstream file(full, std::ios::binary | std::ios::trunc);
        file << content;
        // Flushing first brings out errors of buffered writes. chmod() sets the exact mode,
        // whatever the umask.
        if (!file.flush() || chmod(full.c_str(), mode) != 0) return false;
    }
    return true;
}

bool SnapshotWriter::makeDirs(const std::vector<std::string>& relatives) const {
    if (dir_.empty()) return false;
    for (const std::string& relative : relatives) {
        std::error_code error;
        fs::create_directories(path(relative), error);
        if (!fs::is_directory(path(relative))) return false;
    }
    return true;
}

bool SnapshotWriter::copy(const std::string& from, const std::string& relative) const {
    if (dir_.empty()) return false;
    std::error_code error;
    fs::create_directories(path(relative), error);
    // This call resets error, so the result is that of the copy alone. A file already at the
    // target is an error.
    fs::copy(from, path(relative), fs::copy_options::recursive, error);
    return !error;
}

bool SnapshotWriter::nest(const std::string& relative, int depth) const {
    int dir = open(path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Going down by descriptor keeps the path short at any depth, with at most two descriptors
    // open. A failed mkdirat() shows in openat(), and a "d" already there is reused.
    for (int i = 0; i < depth && dir >= 0; ++i) {
        mkdirat(dir, "d", 0755);
        int next = openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    if (dir < 0) return false;
    close(dir);
    return true;
}

bool SnapshotWriter::writeSmallDevice(const std::string& relative) const {
    const std::string root = relative.empty() ? "" : relative + "/";
    const std::string users = root + "data/system/users/";
    return write({
            {users + "0.xml", "<user id=\"0\" flags=\"19\" />\n"},
            {users + "10.xml", "<user id=\"10\" flags=\"48\" attributes=\"128\" />\n"},
            {users + "10/10.xml", "<persona id=\"10\" personastate=\"ACTIVE\" />\n"},
            {users + "0/personalist.xml", "<personas>\n    <user id=\"10\" />\n</personas>\n"},
            {root + "properties", "ro.crypto.type=file\n"},
            {root + "proc/mounts", "tmpfs /mnt/user/10 tmpfs rw 0 0\n"},
    });
}

bool SnapshotWriter::writeBlocks(const std::string& relative, off_t size) const {
    const std::string block(64 << 10, 'x');
    std::ofstream file(path(relative), std::ios::binary | std::ios::trunc);
    // The last block is cut to fit: a size of 100000 takes 65536 bytes, then 34464.
    for (off_t written = 0; written < size && file; written += block.size()) {
        file.write(block.data(), std::min<off_t>(block.size(), size - written));
    }
    return static_cast<bool>(file.flush());
}

}  // namespace vestro::tool_run
