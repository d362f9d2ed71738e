#include "snapshot.h"

#if defined(__ANDROID__)

namespace vestro::tool {

// On the device the library reads the live system; a snapshot is for a host.
bool enterSnapshot(const std::string&, std::string* why) {
    *why = "--device shows a snapshot on a Linux host; on the device, leave it out";
    return false;
}

}  // namespace vestro::tool

#else

#include <android-base/file.h>
#include <android-base/properties.h>
#include <android-base/unique_fd.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

#include "properties_file.h"
#include "sandbox.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

constexpr char kUsersDir[] = "/data/system/users";
constexpr char kProcDir[] = "/proc";
constexpr char kMountsFile[] = "/proc/mounts";

bool fail(std::string* why, const std::string& what) {
    *why = what + ": " + strerror(errno);
    return false;
}

unique_fd openDirectoryAt(int parent, const char* name) {
    return unique_fd(TEMP_FAILURE_RETRY(
            openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
}

bool makeReadOnly(const std::string& path, std::string* why) {
    // The flags of sandbox::mountTmpfs, kept, and read-only added.
    if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) != 0) {
        return fail(why, "make " + path + " read-only");
    }
    return true;
}

// Copies the directories, files and links below the directory `from` into the directory `to`.
// Descriptors opened on the host still read inside the namespace, where a bind from them is
// refused: the snapshot is copied, and only ever read.
bool copyTree(int from, const std::string& to, std::string* why) {
    unique_fd listing(TEMP_FAILURE_RETRY(fcntl(from, F_DUPFD_CLOEXEC, 0)));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(listing.get()), closedir);
    if (!dir) return fail(why, "read " + to + " of the snapshot");
    [[maybe_unused]] int ownedByTheStream = listing.release();
    while (dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string target = to + "/" + name;
        struct stat st;
        if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return fail(why, "stat " + target + " of the snapshot");
        }
        if (S_ISDIR(st.st_mode)) {
            unique_fd sub = openDirectoryAt(from, name.c_str());
            if (sub.get() < 0) return fail(why, "open " + target + " of the snapshot");
            if (mkdir(target.c_str(), st.st_mode & 07777) != 0) return fail(why, "mkdir " + target);
            if (!copyTree(sub.get(), target, why)) return false;
        } else if (S_ISREG(st.st_mode)) {
            unique_fd file(TEMP_FAILURE_RETRY(
                    openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)));
            std::string content;
            if (file.get() < 0 || !android::base::ReadFdToString(file.get(), &content)) {
                return fail(why, "read " + target + " of the snapshot");
            }
            if (!android::base::WriteStringToFile(content, target) ||
                chmod(target.c_str(), st.st_mode & 07777) != 0) {
                return fail(why, "write " + target);
            }
        } else if (S_ISLNK(st.st_mode)) {
            char link[PATH_MAX];
            ssize_t length = readlinkat(from, name.c_str(), link, sizeof(link) - 1);
            if (length < 0) return fail(why, "read the link " + target + " of the snapshot");
            link[length] = '\0';
            if (symlink(link, target.c_str()) != 0) return fail(why, "link " + target);
        }
    }
    return true;
}

// A read-only tmpfs at dir holding what the snapshot has there.
bool showTree(int snapshotDir, const std::string& dir, std::string* why) {
    return sandbox::mountTmpfs(dir, why) && copyTree(snapshotDir, dir, why) &&
           makeReadOnly(dir, why);
}

// A read-only tmpfs at /proc that holds the snapshot's mount table alone.
bool showMounts(const std::string& table, std::string* why) {
    if (!sandbox::mountTmpfs(kProcDir, why)) return false;
    if (!android::base::WriteStringToFile(table, kMountsFile)) {
        return fail(why, std::string("write ") + kMountsFile);
    }
    return makeReadOnly(kProcDir, why);
}

}  // namespace

bool enterSnapshot(const std::string& dir, std::string* why) {
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved) == nullptr) return fail(why, dir);
    const std::string root = resolved;

    // Everything is opened and read while the host's paths are in view.
    unique_fd users = openDirectoryAt(AT_FDCWD, (root + kUsersDir).c_str());
    if (users.get() < 0) {
        return fail(why, root + " is no device snapshot: no directory data/system/users");
    }
    const std::string propertiesPath = root + "/properties";
    std::string text;
    if (!android::base::ReadFileToString(propertiesPath, &text)) {
        return fail(why, root + " is no device snapshot: " + propertiesPath);
    }
    std::vector<Property> properties;
    if (!parseProperties(text, &properties, why)) {
        *why = propertiesPath + ": " + *why;
        return false;
    }
    const std::string mountsPath = root + kMountsFile;
    std::optional<std::string> mounts;
    if (std::string table; android::base::ReadFileToString(mountsPath, &table)) {
        mounts = std::move(table);
    } else if (errno != ENOENT) {
        return fail(why, mountsPath);
    }

    std::string reason;
    if (!sandbox::enterFreshRoot(&reason)) {
        *why = "--device needs a private mount namespace, which this process may not have (" +
               reason + ")";
        return false;
    }
    if (mkdir("/data/system", 0755) != 0 || mkdir(kUsersDir, 0755) != 0) {
        return fail(why, std::string("mkdir ") + kUsersDir);
    }
    if (!showTree(users.get(), kUsersDir, why)) return false;
    if (mounts && !showMounts(*mounts, why)) return false;

    for (const Property& property : properties) {
        if (!android::base::SetProperty(property.key, property.value)) {
            *why = propertiesPath + ": cannot set " + property.key;
            return false;
        }
    }
    return true;
}

}  // namespace vestro::tool

#endif
