// SPDX-License-Identifier: Apache-2.0
#pragma once

// Writes device snapshots for the tool's tests and its benchmark: the one snapshot writer.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vestro::tool_run {

// A snapshot's files, by their path in it, and what each holds.
using Files = std::vector<std::pair<std::string, std::string>>;

// A scratch directory of its own that anyone may search, removed with everything in it when the
// object goes. The snapshot is the directory itself, or one below it.
class SnapshotWriter {
public:
    // Made below parent, or below $TMPDIR (else /tmp) where parent is empty; dir() is empty when
    // it could not be made.
    explicit SnapshotWriter(const std::string& parent = "");
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    const std::string& dir() const { return dir_; }
    // A path in the scratch directory.
    std::string path(const std::string& relative) const { return dir_ + "/" + relative; }

    // Writes each file with the directories it needs, with the given mode. False on failure.
    bool write(const Files& files, mode_t mode = 0644) const;
    // Makes each directory, with those it needs.
    bool makeDirs(const std::vector<std::string>& relatives) const;
    // Copies the snapshot from (the example devices) into relative ("" for the directory itself).
    bool copy(const std::string& from, const std::string& relative = "") const;
    // depth directories named "d", one inside the next, below relative.
    bool nest(const std::string& relative, int depth) const;
    // A small device at relative: user 0, the persona 10 with its persona record file and the
    // persona list, a properties file and a mount table with user 10's storage.
    bool writeSmallDevice(const std::string& relative) const;
    // A file of size bytes, written a block at a time so that this process stays small.
    bool writeBlocks(const std::string& relative, off_t size) const;

private:
    std::string dir_;
};

}  // namespace vestro::tool_run
