/*
 * Moves the calling process into a private mount namespace whose root is built under a tmpfs, with
 * an empty /data and bind mounts of host directories beside it. enterFreshRoot drives the steps in
 * a fixed order: namespace, ID maps, private mounts, build directory, population, /data and last
 * the chroot. A step that fails puts its reason in *why and ends the sequence without undoing the
 * earlier ones, so after false the process may already be in a new namespace.
 */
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

#include <memory>

#include <android-base/file.h>
#include <android-base/stringprintf.h>
#include <android-base/unique_fd.h>

namespace vestro::sandbox {
namespace {

// Where the fresh root is built: a tmpfs mounted over /tmp, inside the namespace only.
constexpr char kBuildDir[] = "/tmp";
constexpr char kNewRoot[] = "/tmp/root";

// Reads errno, so call it straight after the call that failed. It returns false so that callers
// can report and leave in one statement.
bool fail(std::string* why, const std::string& what) {
    *why = what + ": " + strerror(errno);
    return false;
}

// The IDs must be those from before the unshare. Denying setgroups comes first, because the kernel
// refuses an unprivileged gid_map write until then. For uid 1000 the map reads "0 1000 1": root
// inside is 1000 outside, for one ID.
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

// Binds every top-level directory of the host into the new root, and copies its top-level links.
bool populate(int hostBuildDir, std::string* why) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/"), closedir);
    if (!dir) return fail(why, "opendir /");
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        // data is left out so that enterFreshRoot can create it and mount an empty tmpfs there.
        if (name == "." || name == ".." || name == "data") continue;
        std::string source = "/" + name;
        std::string target = std::string(kNewRoot) + "/" + name;
        struct stat st;
        if (source == kBuildDir) {
            // Overmounted by now: reach the host's directory through the descriptor kept of it.
            source = android::base::StringPrintf("/proc/self/fd/%d", hostBuildDir);
        }
        if (lstat(source.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            std::string link;
            if (!android::base::Readlink(source, &link)) return fail(why, "readlink " + source);
            if (symlink(link.c_str(), target.c_str()) != 0) return fail(why, "symlink " + target);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) continue;
        if (mkdir(target.c_str(), 0755) != 0) return fail(why, "mkdir " + target);
        // MS_REC brings along the mounts below each directory; in a new user namespace the kernel
        // refuses a plain bind that would uncover what they hide.
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return fail(why, "bind " + source);
        }
    }
    return true;
}

}  // namespace

// Whatever path held before is hidden by the mount, not deleted.
bool mountTmpfs(const std::string& path, std::string* why) {
    if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        return fail(why, "mount tmpfs on " + path);
    }
    return true;
}

bool enterFreshRoot(std::string* why) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return fail(why, "getcwd");
    // Taken before the unshare: in a new user namespace without maps, geteuid() and getegid()
    // answer the overflow IDs.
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
    // Where the host's root mount is shared, the mounts made below would otherwise spread to the
    // host.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail(why, "make mounts private");
    }

    android::base::unique_fd hostBuildDir(open(kBuildDir, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (hostBuildDir.get() < 0) return fail(why, std::string("open ") + kBuildDir);
    if (!mountTmpfs(kBuildDir, why)) return false;
    if (mkdir(kNewRoot, 0755) != 0) return fail(why, std::string("mkdir ") + kNewRoot);
    if (!populate(hostBuildDir.get(), why)) return false;

    std::string data = std::string(kNewRoot) + "/data";
    if (mkdir(data.c_str(), 0755) != 0) return fail(why, "mkdir " + data);
    if (!mountTmpfs(data, why)) return false;

    if (chdir(kNewRoot) != 0 || chroot(".") != 0) return fail(why, "chroot");
    // The old working directory is looked up by name in the new root; one under /data is gone
    // there, so "/" takes its place.
    if (chdir(cwd) != 0 && chdir("/") != 0) return fail(why, "chdir");
    return true;
}

}  // namespace vestro::sandbox
