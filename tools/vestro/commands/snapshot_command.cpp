// SPDX-License-Identifier: Apache-2.0
// vestro snapshot DIR: what --device reads, written whole or not at all.

#include <android-base/unique_fd.h>
#include <cutils/properties.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "commands/snapshot_command.h"
#include "device/device.h"
#include "device/snapshot.h"
#include "device/snapshot_copy.h"
#include "device/user_ids.h"
#include "output/printable.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

constexpr mode_t kFileMode = 0644;
constexpr mode_t kDirectoryMode = 0755;

// Set by the signals that end a run: the writing stops, and what it wrote goes.
volatile sig_atomic_t interruptedBy = 0;

void noteInterruption(int signal) {
    interruptedBy = signal;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void catchEndingSignals() {
    struct sigaction action = {};
    action.sa_handler = noteInterruption;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) sigaction(signal, &action, nullptr);
}

bool fail(std::string* why, const std::string& what) {
    *why = what + ": " + strerror(errno);
    return false;
}

bool refuse(std::string* why, const std::string& what) {
    *why = what;
    return false;
}

// Where the snapshot goes: DIR's parent, opened before any snapshot is shown, and DIR's name in
// it.
struct Target {
    unique_fd parent;
    std::string name;
    std::string shown;  // DIR as given, for messages
};

bool isEmptyDirectory(int parent, const std::string& name, bool* empty) {
    unique_fd fd(TEMP_FAILURE_RETRY(
            openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (fd.get() < 0) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(fd.get()), closedir);
    if (!listing) return false;
    [[maybe_unused]] int ownedByTheListing = fd.release();
    *empty = true;
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        *empty = false;
        break;
    }
    return errno == 0;
}

bool openTarget(const std::string& dir, Target* target, std::string* why) {
    target->shown = printable(dir);
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    target->name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (target->name.empty() || target->name == "." || target->name == ".." ||
        target->name == "/") {
        return refuse(why, target->shown +
                                   ": names no directory of its own; a snapshot goes to a new or "
                                   "empty directory");
    }
    target->parent.reset(
            TEMP_FAILURE_RETRY(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (target->parent.get() < 0) return fail(why, printable(parent));
    struct stat st;
    if (fstatat(target->parent.get(), target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        return fail(why, target->shown);
    }
    if (!S_ISDIR(st.st_mode)) {
        return refuse(why, target->shown +
                                   ": is not a directory; a snapshot goes to a new or "
                                   "empty directory");
    }
    bool empty = false;
    if (!isEmptyDirectory(target->parent.get(), target->name, &empty)) {
        return fail(why, target->shown);
    }
    if (!empty) {
        return refuse(why, target->shown +
                                   ": is not empty; a snapshot goes to a new or empty "
                                   "directory");
    }
    return true;
}

// Removes what the run wrote: a tree of directories and files, a few levels deep.
void removeTree(int parent, const char* name) {
    unique_fd fd(TEMP_FAILURE_RETRY(
            openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (fd.get() >= 0) {
        std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(fd.get()), closedir);
        if (listing) {
            [[maybe_unused]] int ownedByTheListing = fd.release();
            std::vector<std::string> names;
            while (const dirent* entry = readdir(listing.get())) {
                const std::string_view entryName = entry->d_name;
                if (entryName != "." && entryName != "..") names.emplace_back(entryName);
            }
            for (const std::string& entryName : names) {
                if (unlinkat(dirfd(listing.get()), entryName.c_str(), 0) != 0) {
                    removeTree(dirfd(listing.get()), entryName.c_str());
                }
            }
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// The snapshot being written, under its temporary name, and what its users tree holds so far.
class Writer {
public:
    Writer(int root, std::string shown) : root_(root), shown_(std::move(shown)) {}

    // A directory below the snapshot's root ("data/system"), with those it needs.
    bool makeDirectory(const std::string& relative, std::string* why) {
        size_t start = 0;
        for (;;) {
            const size_t slash = relative.find('/', start);
            const std::string prefix = relative.substr(0, slash);
            if (mkdirat(root_, prefix.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
                return fail(why, "mkdir " + shown_ + "/" + prefix);
            }
            unique_fd fd(TEMP_FAILURE_RETRY(openat(
                    root_, prefix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
            if (fd.get() < 0 || fchmod(fd.get(), kDirectoryMode) != 0) {
                return fail(why, "chmod " + shown_ + "/" + prefix);
            }
            if (slash == std::string::npos) return true;
            start = slash + 1;
        }
    }

    bool writeFile(const std::string& relative, const std::string& text, std::string* why) {
        const std::string shown = shown_ + "/" + relative;
        unique_fd fd(TEMP_FAILURE_RETRY(openat(root_, relative.c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                               kFileMode)));
        if (fd.get() < 0) return fail(why, "create " + shown);
        if (fchmod(fd.get(), kFileMode) != 0) return fail(why, "chmod " + shown);
        const char* data = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t written = TEMP_FAILURE_RETRY(write(fd.get(), data, left));
            if (written < 0) return fail(why, "write " + shown);
            data += written;
            left -= static_cast<size_t>(written);
        }
        if (close(fd.release()) != 0) return fail(why, "write " + shown);
        return true;
    }

    // Counts an entry of the users tree, and its bytes, against the limits of --device.
    bool countEntry(uint64_t bytes, std::string* why) {
        if (++entries_ > kMaxSnapshotEntries) {
            return refuse(why, std::string(kUsersDir) + " holds more than " +
                                       std::to_string(kMaxSnapshotEntries) +
                                       " entries to write, the most a snapshot's tree may hold");
        }
        treeBytes_ += bytes;
        if (treeBytes_ > kMaxSnapshotTreeSize) {
            return refuse(why, std::string(kUsersDir) + " holds more than " +
                                       std::to_string(kMaxSnapshotTreeSize >> 20) +
                                       " MiB of files to write, the most a snapshot's tree may "
                                       "hold");
        }
        return true;
    }

private:
    int root_;
    std::string shown_;
    size_t entries_ = 0;
    uint64_t treeBytes_ = 0;
};

constexpr char kUsersCopy[] = "data/system/users";

bool interrupted(std::string* why) {
    if (interruptedBy == 0) return false;
    *why = std::string("interrupted by ") + strsignal(interruptedBy);
    return true;
}

// Copies the entry name of the users directory (or of a directory in it) where the library and
// the tool read it: a regular file whole, a directory in its place as an empty one.
bool copyUserFile(int dir, const std::string& name, const std::string& relative, Writer* writer,
                  std::string* why) {
    if (interrupted(why)) return false;
    SnapshotEntry entry;
    const std::string shown = std::string(kUsersDir) + "/" + relative;
    if (!openSnapshotEntry(dir, name.c_str(), EntryKind::kEither, shown, &entry, why)) {
        // A file that is not there is not read either.
        return errno == ENOENT;
    }
    if (S_ISDIR(entry.st.st_mode)) {
        return writer->countEntry(0, why) &&
               writer->makeDirectory(std::string(kUsersCopy) + "/" + relative, why);
    }
    std::string text;
    return readSnapshotFile(entry, &text, why) && writer->countEntry(text.size(), why) &&
           writer->writeFile(std::string(kUsersCopy) + "/" + relative, text, why);
}

// The users directory's files that the library and the tool read: the record files, and in each
// user's directory its persona record file (and user 0's, the persona list).
bool writeUsers(Writer* writer, std::string* why) {
    if (!writer->makeDirectory(kUsersCopy, why)) return false;
    unique_fd users(
            TEMP_FAILURE_RETRY(open(kUsersDir, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)));
    if (users.get() < 0) {
        // Where there is no users directory, there is no user: the copy stays empty.
        return errno == ENOENT || fail(why, kUsersDir);
    }
    std::vector<std::string> names;
    {
        unique_fd listed(TEMP_FAILURE_RETRY(fcntl(users.get(), F_DUPFD_CLOEXEC, 0)));
        std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(listed.get()), closedir);
        if (!listing) return fail(why, kUsersDir);
        [[maybe_unused]] int ownedByTheListing = listed.release();
        errno = 0;
        while (const dirent* entry = readdir(listing.get())) names.emplace_back(entry->d_name);
        if (errno != 0) return fail(why, kUsersDir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (recordFileUserId(name)) {
            if (!copyUserFile(users.get(), name, name, writer, why)) return false;
            continue;
        }
        const std::optional<int> id = plainUserId(name);
        if (!id) continue;
        std::vector<std::string> read = {name + ".xml"};
        if (*id == 0) read.push_back(kPersonaListName);
        SnapshotEntry userDir;
        const std::string shown = std::string(kUsersDir) + "/" + name;
        if (!openSnapshotEntry(users.get(), name.c_str(), EntryKind::kEither, shown, &userDir,
                               why)) {
            if (errno == ENOENT) continue;
            return false;
        }
        // A user's name that is a file holds no file that the library reads.
        if (!S_ISDIR(userDir.st.st_mode)) continue;
        bool made = false;
        for (const std::string& file : read) {
            struct stat st;
            if (fstatat(userDir.fd.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                return fail(why, shown + "/" + file);
            }
            if (!made && !(writer->countEntry(0, why) &&
                           writer->makeDirectory(std::string(kUsersCopy) + "/" + name, why))) {
                return false;
            }
            made = true;
            if (!copyUserFile(userDir.fd.get(), file, name + "/" + file, writer, why)) {
                return false;
            }
        }
    }
    return true;
}

// The library's properties in getprop's form, those that are set.
bool writeProperties(Writer* writer, std::string* why) {
    std::string text;
    for (const char* key : kLibraryProperties) {
        // As the library reads it: its first kPropertyValueLength bytes, an empty value unset.
        char buffer[PROPERTY_VALUE_MAX];
        if (property_get(key, buffer, "") == 0) continue;
        const std::string value = buffer;
        // getprop's form runs a value on over lines; the reading of it trims lines.
        if (value.find_first_of("\r\n") != std::string::npos) {
            return refuse(why, std::string("the property ") + key +
                                       " holds a line break, which a snapshot's properties "
                                       "cannot hold");
        }
        text += std::string("[") + key + "]: [" + value + "]\n";
    }
    return writer->writeFile("properties", text, why);
}

// The mount table, as the library reads it.
bool writeMounts(Writer* writer, std::string* why) {
    SnapshotEntry table;
    table.shown = kMountsFile;
    table.fd.reset(TEMP_FAILURE_RETRY(open(kMountsFile, O_RDONLY | O_CLOEXEC)));
    if (table.fd.get() < 0 || fstat(table.fd.get(), &table.st) != 0) {
        return fail(why, kMountsFile);
    }
    std::string text;
    return readSnapshotFile(table, &text, why) && writer->makeDirectory("proc", why) &&
           writer->writeFile("proc/mounts", text, why);
}

// A name beside DIR that nothing else takes: ".DIR.partial-PID-N".
bool makeTemporary(const Target& target, std::string* name, std::string* why) {
    for (int attempt = 0;; ++attempt) {
        *name = "." + target.name + ".partial-" + std::to_string(getpid()) + "-" +
                std::to_string(attempt);
        if (mkdirat(target.parent.get(), name->c_str(), kDirectoryMode) == 0) return true;
        if (errno != EEXIST || attempt == 100) {
            return fail(why, "mkdir beside " + target.shown);
        }
    }
}

bool writeSnapshot(int root, const std::string& shown, bool mountTable, std::string* why) {
    if (fchmod(root, kDirectoryMode) != 0) return fail(why, "chmod " + shown);
    Writer writer(root, shown);
    return writeProperties(&writer, why) && (!mountTable || writeMounts(&writer, why)) &&
           writeUsers(&writer, why) && !interrupted(why);
}

}  // namespace

int runSnapshot(const Options& options) {
    Target target;
    std::string why;
    if (!openTarget(options.arguments[0], &target, &why)) {
        sayError(why);
        return kFailure;
    }
    bool mountTable = true;
    if (!options.device.empty() && !enterSnapshot(options.device, &why, &mountTable)) {
        sayError(why);
        return kFailure;
    }
    catchEndingSignals();
    std::string temporary;
    if (!makeTemporary(target, &temporary, &why)) {
        sayError(why);
        return kFailure;
    }
    unique_fd root(TEMP_FAILURE_RETRY(openat(target.parent.get(), temporary.c_str(),
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    bool written = root.get() >= 0 ? writeSnapshot(root.get(), target.shown, mountTable, &why)
                                   : fail(&why, "open " + target.shown);
    if (written && renameat(target.parent.get(), temporary.c_str(), target.parent.get(),
                            target.name.c_str()) != 0) {
        written = fail(&why, "rename to " + target.shown);
    }
    if (written) return kSuccess;
    removeTree(target.parent.get(), temporary.c_str());
    if (interruptedBy != 0) {
        signal(interruptedBy, SIG_DFL);
        raise(interruptedBy);
    }
    sayError(why + "; nothing written");
    return kFailure;
}

}  // namespace vestro::tool
