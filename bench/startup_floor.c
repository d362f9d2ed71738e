// SPDX-License-Identifier: Apache-2.0
// The least that showing a device snapshot could cost: a static program that does the namespace
// work of `vestro --device DIR` and exits. It enters a private mount namespace, mounts a tmpfs over
// the directory OVER, copies DIR's users tree and mount table into it, and makes it read-only; it
// checks nothing, answers nothing and keeps nothing open. Usage: startup_floor DIR OVER (exits 0,
// or 1 where a step fails). With no arguments it exits at once: what starting a static program
// costs by itself.

#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static int copyFile(int fromDir, const char* name, int toDir, mode_t mode) {
    const int from = openat(fromDir, name, O_RDONLY | O_CLOEXEC);
    const int to = openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (from < 0 || to < 0) return -1;
    char buffer[16384];
    ssize_t n;
    while ((n = read(from, buffer, sizeof(buffer))) > 0) {
        if (write(to, buffer, (size_t)n) != n) return -1;
    }
    close(from);
    close(to);
    return n == 0 ? 0 : -1;
}

// Copies the directory open at from (which it closes) into the directory open at to.
static int copyTree(int from, int to) {
    DIR* listing = fdopendir(from);
    if (listing == NULL) return -1;
    int result = 0;
    struct dirent* entry;
    while (result == 0 && (entry = readdir(listing)) != NULL) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat st;
        if (fstatat(from, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (S_ISDIR(st.st_mode)) {
            const int below = openat(from, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (below < 0 || mkdirat(to, name, st.st_mode & 07777) != 0) return -1;
            const int copy = openat(to, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            result = copy < 0 ? -1 : copyTree(below, copy);
            close(copy);
        } else {
            result = copyFile(from, name, to, st.st_mode);
        }
    }
    closedir(listing);
    return result;
}

int main(int argc, char** argv) {
    if (argc == 1) return 0;
    if (argc != 3) return 2;
    char path[PATH_MAX];
    if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0 ||
        mount("tmpfs", argv[2], "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        return 1;
    }
    snprintf(path, sizeof(path), "%s/data/system/users", argv[1]);
    const int users = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int over = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (users < 0 || over < 0 || mkdirat(over, "users", 0755) != 0) return 1;
    const int copy = openat(over, "users", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0 || copyTree(users, copy) != 0) return 1;
    snprintf(path, sizeof(path), "%s/proc", argv[1]);
    const int proc = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0 || copyFile(proc, "mounts", over, 0444) != 0) return 1;
    return mount(NULL, argv[2], NULL, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, NULL) != 0;
}
