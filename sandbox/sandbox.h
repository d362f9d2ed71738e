// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

namespace vestro::sandbox {

// What the fresh root shows of the host besides /proc.
enum class HostView {
    // Every top-level directory of the host's bound, and its top-level links copied: for the
    // tests and benchmarks, which run programs and read files of the host's.
    kTopLevelDirectories,
    // Nothing: /proc and an empty /data alone, for a process that has loaded every library it
    // runs (the tool on a snapshot). Nothing of the host's files is in view, and nothing that a
    // forced unmount could reach on the host is mounted, and the namespace is quick to build and
    // to tear down.
    kNothing,
};

// Moves the calling process, which must still be single-threaded, into a private mount namespace
// (inside a new user namespace when not root) whose root is a fresh tmpfs: /proc is bound as its
// own mount alone where the kernel allows (nothing mounted below it), /data is a tmpfs of its own,
// and, with kTopLevelDirectories, the host's top-level directories are bound into it and the
// working directory is kept (with kNothing the process starts at the fresh root's top).
// The fresh root is built over $TMPDIR, or else the working directory, or else the program's own
// directory, inside the namespace only; where the host's directories are in view, the host's view
// of that directory is put back. It
// uses the mount API where the kernel has it and classic mount(2) calls where it does not, or where
// VESTRO_SANDBOX_CLASSIC_MOUNTS is set. Nothing outside the namespace changes. On failure returns
// false and says why.
bool enterFreshRoot(std::string* why, HostView view = HostView::kTopLevelDirectories);

// The mount points of this process's namespace, in the kernel's order and as the kernel writes
// them, relative to the process's root.
std::vector<std::string> mountPoints();

// Mounts a fresh tmpfs at path, which must exist, with tmpfs's options (size=, nr_inodes=) added.
bool mountTmpfs(const std::string& path, std::string* why, const std::string& options = "");

}  // namespace vestro::sandbox
