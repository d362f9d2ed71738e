#include "sandbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <android-base/file.h>
#include <android-base/stringprintf.h>
#include <android-base/strings.h>
#include <android-base/unique_fd.h>

#if defined(__BIONIC__)
// Bionic has no wrappers for the mount API's calls at this API level.
#include <linux/mount.h>
#include <sys/syscall.h>

static int open_tree(int dfd, const char* path, unsigned int flags) {
    return static_cast<int>(syscall(__NR_open_tree, dfd, path, flags));
}

static int move_mount(int fromDfd, const char* fromPath, int toDfd, const char* toPath,
                      unsigned int flags) {
    return static_cast<int>(syscall(__NR_move_mount, fromDfd, fromPath, toDfd, toPath, flags));
}
#endif

namespace vestro::sandbox {
namespace {

// The fresh root is a tmpfs mounted, inside the namespace only, over one of these directories,
// whose own tree is cloned first to be put back inside. /tmp serves where the root is a mount of
// its own; in a chroot the root is only a directory of the host's mount, which this namespace
// cannot make private, so the tmpfs must go on a mount point that it can.
constexpr const char* kBuildDirs[] = {"/tmp", "/dev", "/run"};

bool fail(std::string* why, const std::string& what) {
    *why = what + ": " + strerror(errno);
    return false;
}

bool mapToRoot(uid_t uid, gid_t gid, std::string* why) {
    using android::base::StringPrintf;
    using android::base::WriteStringToFile;
    if (!WriteStringToFile("deny", "/proc/self/setgroups")) return fail(why, "setgroups");
    if (!WriteStringToFile(StringPrintf("0 %u 1", uid), "/proc/self/uid_map")) {
        return fail(why, "uid_map");
    }
    if (!WriteStringToFile(StringPrintf("0 %u 1", gid), "/proc/self/gid_map")) {
        return fail(why, "gid_map");
    }
    return true;
}

// Makes every mount of the new namespace private, so that nothing done in it reaches the host's.
// Returns the directory to build the fresh root over.
const char* makeMountsPrivate(std::string* why) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return kBuildDirs[0];
    if (errno != EINVAL) {
        fail(why, "make mounts private");
        return nullptr;
    }

    // A chroot: the root is no mount point, so each mount in view is made private instead.
    const std::vector<std::string> points = mountPoints();
    for (const std::string& point : points) {
        if (mount(nullptr, point.c_str(), nullptr, MS_PRIVATE, nullptr) != 0) {
            fail(why, "make " + point + " private");
            return nullptr;
        }
    }
    for (const char* dir : kBuildDirs) {
        if (std::find(points.begin(), points.end(), dir) != points.end()) return dir;
    }
    *why = "a chroot without a mount point at /tmp, /dev or /run to build a fresh root over";
    return nullptr;
}

// Binds every top-level directory of the host into the new root, and copies its top-level links.
bool populate(const char* newRoot, int hostBuildDirTree, std::string* why) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/"), closedir);
    if (!dir) return fail(why, "opendir /");
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "data") continue;
        std::string source = "/" + name;
        std::string target = std::string(newRoot) + "/" + name;
        struct stat st;
        if (lstat(source.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            std::string link;
            if (!android::base::Readlink(source, &link)) return fail(why, "readlink " + source);
            if (symlink(link.c_str(), target.c_str()) != 0) return fail(why, "symlink " + target);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) continue;
        if (mkdir(target.c_str(), 0755) != 0) return fail(why, "mkdir " + target);
        if (source == newRoot) {
            // Overmounted by now: its clone, taken before, goes in its place.
            if (move_mount(hostBuildDirTree, "", AT_FDCWD, target.c_str(),
                           MOVE_MOUNT_F_EMPTY_PATH) != 0) {
                return fail(why, "move the tree of " + source);
            }
            continue;
        }
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return fail(why, "bind " + source);
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> mountPoints() {
    std::vector<std::string> points;
    std::string table;
    android::base::ReadFileToString("/proc/mounts", &table, /*follow_symlinks=*/true);
    for (const std::string& line : android::base::Split(table, "\n")) {
        std::vector<std::string> items = android::base::Split(line, " ");
        if (items.size() > 1) points.push_back(items[1]);
    }
    return points;
}

bool mountTmpfs(const std::string& path, std::string* why) {
    if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        return fail(why, "mount tmpfs on " + path);
    }
    return true;
}

bool enterFreshRoot(std::string* why) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return fail(why, "getcwd");
    const uid_t uid = geteuid();
    const gid_t gid = getegid();

    if (uid == 0) {
        // As root a plain mount namespace does; inside a chroot user namespaces are refused.
        if (unshare(CLONE_NEWNS) != 0) return fail(why, "unshare(CLONE_NEWNS)");
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return fail(why, "unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        }
        if (!mapToRoot(uid, gid, why)) return false;
    }
    const char* newRoot = makeMountsPrivate(why);
    if (newRoot == nullptr) return false;

    // A detached clone of what the host has there: a descriptor or a path would lead to whatever is
    // mounted on top of it by then.
    android::base::unique_fd hostBuildDirTree(
            open_tree(AT_FDCWD, newRoot, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE));
    if (hostBuildDirTree.get() < 0) return fail(why, std::string("clone the tree of ") + newRoot);
    if (!mountTmpfs(newRoot, why)) return false;
    if (!populate(newRoot, hostBuildDirTree.get(), why)) return false;
    // The binds of the host's directories are private too, whatever their sources were.
    if (mount(nullptr, newRoot, nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail(why, "make the fresh root private");
    }

    std::string data = std::string(newRoot) + "/data";
    if (mkdir(data.c_str(), 0755) != 0) return fail(why, "mkdir " + data);
    if (!mountTmpfs(data, why)) return false;

    if (chdir(newRoot) != 0 || chroot(".") != 0) return fail(why, "chroot");
    if (chdir(cwd) != 0 && chdir("/") != 0) return fail(why, "chdir");
    return true;
}

}  // namespace vestro::sandbox
