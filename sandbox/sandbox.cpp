// SPDX-License-Identifier: Apache-2.0
#include "sandbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <android-base/unique_fd.h>

#if defined(__BIONIC__)
// Bionic's headers lack the mount API's constants at this API level.
#include <linux/mount.h>
#endif

#include "mount_lines.h"

namespace vestro::sandbox {
namespace {

using android::base::unique_fd;

// In a chroot the root is only a directory of the host's mount, which this namespace cannot make
// private: the fresh root must then go on a mount point in view, which it can.
constexpr const char* kChrootBuildDirs[] = {"/tmp", "/dev", "/run"};

bool fail(std::string* why, const std::string& what) {
    *why = what + ": " + strerror(errno);
    return false;
}

// Writes content to the file at path, which exists, in one write: what the files of
// /proc/self that map the IDs take.
bool writeFile(const char* path, const std::string& content) {
    unique_fd fd(TEMP_FAILURE_RETRY(open(path, O_WRONLY | O_CLOEXEC)));
    if (!fd.ok()) return false;
    const ssize_t written = TEMP_FAILURE_RETRY(write(fd.get(), content.data(), content.size()));
    return written == static_cast<ssize_t>(content.size());
}

// The target of the link at path, of any length.
bool readLink(const std::string& path, std::string* target) {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            *target = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The mount API's calls by number: bionic has no wrappers for them at this API level, and a libc
// that has them may still run on a kernel without them.
int openTree(const char* path, bool recursive) {
    return static_cast<int>(
            syscall(__NR_open_tree, AT_FDCWD, path,
                    OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | (recursive ? AT_RECURSIVE : 0)));
}

int moveMount(int tree, const char* to) {
    return static_cast<int>(
            syscall(__NR_move_mount, tree, "", AT_FDCWD, to, MOVE_MOUNT_F_EMPTY_PATH));
}

bool mapToRoot(uid_t uid, gid_t gid, std::string* why) {
    if (!writeFile("/proc/self/setgroups", "deny")) return fail(why, "setgroups");
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) {
        return fail(why, "uid_map");
    }
    if (!writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return fail(why, "gid_map");
    }
    return true;
}

bool isBelow(const std::string& path, const std::string& dir) {
    return path == dir || (path.starts_with(dir) && path[dir.size()] == '/');
}

// $TMPDIR where it names a directory; else the working directory (under ctest, the build tree),
// unless that is the root or its path is unknown; else the program's own directory (on a device,
// where the test was pushed). The fresh root goes over it inside the namespace only, where the
// host's view of it is put back. Gives "" where none will do.
std::string buildDirFor(const std::string& cwd) {
    char resolved[PATH_MAX];
    struct stat st;
    const char* tmpdir = getenv("TMPDIR");
    if (tmpdir != nullptr && realpath(tmpdir, resolved) != nullptr && stat(resolved, &st) == 0 &&
        S_ISDIR(st.st_mode) && strcmp(resolved, "/") != 0) {
        return resolved;
    }
    if (!cwd.empty() && cwd != "/") return cwd;
    // qemu-user shows the program's path as it was given, perhaps relative to another directory.
    std::string program;
    if (!readLink("/proc/self/exe", &program) || !program.starts_with('/')) return "";
    // The program's directory; "" for the root.
    return program.substr(0, program.rfind('/'));
}

// Makes every mount of the new namespace private, so that nothing done in it reaches the host's.
// Returns the directory to build the fresh root over, or "" with why set.
std::string makeMountsPrivate(const std::string& wanted, std::string* why) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return wanted;
    if (errno != EINVAL) {
        fail(why, "make mounts private");
        return "";
    }

    // A chroot: the root is no mount point, so each mount in view is made private instead.
    const std::vector<std::string> points = mountPoints();
    for (const std::string& point : points) {
        if (mount(nullptr, point.c_str(), nullptr, MS_PRIVATE, nullptr) != 0) {
            fail(why, "make " + point + " private");
            return "";
        }
    }
    auto inView = [&](const std::string& dir) {
        return std::any_of(points.begin(), points.end(), [&](const std::string& point) {
            return point != "/" && isBelow(dir, point);
        });
    };
    if (inView(wanted)) return wanted;
    for (const char* dir : kChrootBuildDirs) {
        if (std::find(points.begin(), points.end(), dir) != points.end()) return dir;
    }
    *why = "a chroot where neither " + wanted +
           " nor /tmp, /dev or /run is on a mount point to build a fresh root over";
    return "";
}

// The host's /proc comes into the fresh root as its top mount alone, with nothing mounted below
// it: a forced unmount (MNT_FORCE) of a network or FUSE file system aborts its requests in every
// namespace that mounts it, and container hosts bind such files over /proc's (/proc/meminfo).
// Where the kernel will not separate the top from what is mounted below it (a user namespace,
// whose copied mounts are locked together), it is taken whole: there the kernel refuses to
// unmount a locked mount at all, and MNT_FORCE to anyone without CAP_SYS_ADMIN in the initial
// user namespace.
constexpr char kProc[] = "proc";

// A top-level entry of the host's root as the fresh root gets it: a link copied, or a directory
// whose tree was taken hold of before the fresh root covered anything.
struct HostEntry {
    std::string name;
    std::string link;  // for a link, its target
    unique_fd tree;  // for a directory: a detached clone, or with classic calls a plain descriptor
    bool topAlone = false;  // the directory's own mount, without what is mounted below it
};

// Takes hold of the top-level entry name of the host's root, where it is a directory or a link.
// With the mount API a directory is cloned, detached from whatever is mounted on it later; with
// classic calls (a kernel before 5.2, qemu-user, or VESTRO_SANDBOX_CLASSIC_MOUNTS set) a descriptor
// keeps the directory, and a bind from it also brings along the fresh root built over it, which is
// taken off again once inside.
bool takeHostEntry(const char* name, bool* classic, std::vector<HostEntry>* entries,
                   std::string* why) {
    HostEntry host{name, "", unique_fd(), false};
    const std::string source = "/" + host.name;
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode)) {
        if (!readLink(source, &host.link)) return fail(why, "readlink " + source);
    } else if (S_ISDIR(st.st_mode)) {
        host.topAlone = host.name == kProc;
        if (!*classic) {
            host.tree.reset(openTree(source.c_str(), /*recursive=*/!host.topAlone));
            if (!host.tree.ok() && errno == EINVAL && host.topAlone) {
                host.topAlone = false;
                host.tree.reset(openTree(source.c_str(), /*recursive=*/true));
            }
            if (!host.tree.ok() && errno == ENOSYS) *classic = true;
        }
        if (*classic) host.tree.reset(open(source.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!host.tree.ok()) return fail(why, "take hold of the tree of " + source);
    } else {
        return true;
    }
    entries->push_back(std::move(host));
    return true;
}

// Every top-level entry of the host's but /data.
bool takeHostEntries(bool* classic, std::vector<HostEntry>* entries, std::string* why) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/"), closedir);
    if (!dir) return fail(why, "opendir /");
    while (dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "data") continue;
        if (!takeHostEntry(entry->d_name, classic, entries, why)) return false;
    }
    return true;
}

bool classicMounts() {
    const char* classicSwitch = getenv("VESTRO_SANDBOX_CLASSIC_MOUNTS");
    return classicSwitch != nullptr && classicSwitch[0] != '\0';
}

// Puts every top-level entry of the host into the fresh root at newRoot.
bool populate(const std::string& newRoot, bool classic, const std::vector<HostEntry>& entries,
              std::string* why) {
    for (const HostEntry& entry : entries) {
        const std::string target = newRoot + "/" + entry.name;
        if (!entry.tree.ok()) {
            if (symlink(entry.link.c_str(), target.c_str()) != 0) {
                return fail(why, "symlink " + target);
            }
            continue;
        }
        if (mkdir(target.c_str(), 0755) != 0) return fail(why, "mkdir " + target);
        if (classic) {
            const std::string source = "/proc/self/fd/" + std::to_string(entry.tree.get());
            const unsigned long recursive = entry.topAlone ? 0 : MS_REC;
            int bound =
                    mount(source.c_str(), target.c_str(), nullptr, MS_BIND | recursive, nullptr);
            if (bound != 0 && errno == EINVAL && entry.topAlone) {
                bound = mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
            }
            if (bound != 0) return fail(why, "bind /" + entry.name);
        } else if (moveMount(entry.tree.get(), target.c_str()) != 0) {
            return fail(why, "move the tree of /" + entry.name);
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> mountPoints() {
    std::string table;
    readMountTable("/proc/mounts", &table);
    return mountPointsOf(table);
}

bool mountTmpfs(const std::string& path, std::string* why, const std::string& options) {
    const std::string data = options.empty() ? "mode=0755" : "mode=0755," + options;
    if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) != 0) {
        return fail(why, "mount tmpfs on " + path);
    }
    return true;
}

namespace {

// Enters a private mount namespace, directly as root and otherwise inside a user namespace, and
// makes its mounts private. Gives the directory to build the fresh root over and sets cwd to the
// working directory ("" where it has no path of at most PATH_MAX bytes), or gives "" and says why.
std::string enterPrivateNamespace(std::string* cwd, std::string* why) {
    char path[PATH_MAX];
    const bool known = getcwd(path, sizeof(path)) != nullptr;
    if (!known && errno != ENAMETOOLONG && errno != ERANGE) {
        fail(why, "getcwd");
        return "";
    }
    *cwd = known ? path : "";
    const std::string wanted = buildDirFor(*cwd);
    if (wanted.empty()) {
        *why = "no directory to build a fresh root over: set TMPDIR to one";
        return "";
    }
    const uid_t uid = geteuid();
    const gid_t gid = getegid();

    if (uid == 0) {
        // As root a plain mount namespace does; inside a chroot user namespaces are refused.
        if (unshare(CLONE_NEWNS) != 0) {
            fail(why, "unshare(CLONE_NEWNS)");
            return "";
        }
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            fail(why, "unshare(CLONE_NEWUSER | CLONE_NEWNS)");
            return "";
        }
        if (!mapToRoot(uid, gid, why)) return "";
    }
    return makeMountsPrivate(wanted, why);
}

}  // namespace

bool enterFreshRoot(std::string* why) {
    // A working directory deeper than PATH_MAX has no path to come back to: the process then starts
    // at the fresh root's top.
    std::string cwd;
    const std::string newRoot = enterPrivateNamespace(&cwd, why);
    if (newRoot.empty()) return false;

    bool classic = classicMounts();
    std::vector<HostEntry> entries;
    if (!takeHostEntries(&classic, &entries, why)) return false;
    if (!mountTmpfs(newRoot, why)) return false;
    if (!populate(newRoot, classic, entries, why)) return false;
    entries.clear();
    // The binds of the host's directories are private too, whatever their sources were.
    if (mount(nullptr, newRoot.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail(why, "make the fresh root private");
    }

    const std::string data = newRoot + "/data";
    if (mkdir(data.c_str(), 0755) != 0) return fail(why, "mkdir " + data);
    if (!mountTmpfs(data, why)) return false;

    if (chdir(newRoot.c_str()) != 0 || chroot(".") != 0) return fail(why, "chroot");
    // Inside, the host's directory shows again where the fresh root was built over it. Below /data
    // there is nothing to take off.
    if (classic && umount2(newRoot.c_str(), MNT_DETACH) != 0 && errno != ENOENT &&
        errno != EINVAL) {
        return fail(why, "uncover " + newRoot);
    }
    if ((cwd.empty() || chdir(cwd.c_str()) != 0) && chdir("/") != 0) return fail(why, "chdir");
    return true;
}

bool enterEmptyRoot(const std::string& options, std::string* why) {
    std::string cwd;
    const std::string newRoot = enterPrivateNamespace(&cwd, why);
    if (newRoot.empty()) return false;
    bool classic = classicMounts();
    std::vector<HostEntry> entries;
    if (kEmptyRootHoldsProc && !takeHostEntry(kProc, &classic, &entries, why)) return false;
    if (!mountTmpfs(newRoot, why, options) || !populate(newRoot, classic, entries, why)) {
        return false;
    }
    // chroot leaves the working directory where it is: the fresh root's top.
    if (chdir(newRoot.c_str()) != 0 || chroot(".") != 0) return fail(why, "chroot");
    return true;
}

}  // namespace vestro::sandbox
