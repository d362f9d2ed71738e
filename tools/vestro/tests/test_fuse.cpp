// SPDX-License-Identifier: Apache-2.0
// A FUSE file system of the tool's tests, mounted by them in a private namespace of their own:
//   /answer              "42\n": that it still answers shows the file system is still connected
//   /yields/N            a file that reports size 0 and yields N bytes when read
//   /many/0 ... /many/29 such files of 4 MiB each
//   /turns/KIND/x        an entry of one kind when first looked up and of another, a new inode,
//                        afterwards (KIND: dir-then-link, dir-then-file, file-then-link,
//                        file-then-dir), as an entry swapped by a rename looks
// Nothing is cached (entries and attributes time out at once), so the kernel sees each change at
// once. Usage: test_fuse MOUNTPOINT (runs until unmounted or sent SIGTERM).

#define FUSE_USE_VERSION 34

#include <errno.h>
#include <fuse_lowlevel.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kAnswer[] = "42\n";
constexpr off_t kManySize = 4 << 20;
constexpr fuse_ino_t kManyFiles = 30;
// What a yielding file holds: a user's record line, then line ends.
constexpr std::string_view kRecordLine = "<user id=\"10\" flags=\"48\" attributes=\"128\" />\n";
constexpr char kLinkTarget[] = "elsewhere";

constexpr std::array<std::string_view, 4> kTurnKinds = {"dir-then-link", "dir-then-file",
                                                        "file-then-link", "file-then-dir"};

// Inode numbers: fixed ones, then ranges.
enum : fuse_ino_t { kRoot = FUSE_ROOT_ID, kAnswerIno, kYieldsDir, kManyDir, kTurnsDir };
constexpr fuse_ino_t kTurnDirs = 10;    // + the kind's index: /turns/KIND
constexpr fuse_ino_t kTurnFirst = 20;   // + the kind's index: x as first looked up
constexpr fuse_ino_t kTurnLater = 30;   // + the kind's index: x afterwards
constexpr fuse_ino_t kManyFirst = 100;  // + the file's index
constexpr fuse_ino_t kYieldsFirst = fuse_ino_t{1} << 32;  // + the bytes it yields

std::array<int, kTurnKinds.size()> gTurnLookups = {};

std::optional<uint64_t> number(std::string_view text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// What x of the kind's turn is, at its first lookup or after.
mode_t turnType(size_t kind, bool first) {
    const std::string_view name = kTurnKinds[kind];
    const std::string_view now =
            first ? name.substr(0, name.find('-')) : name.substr(name.rfind('-') + 1);
    return now == "dir" ? S_IFDIR : now == "file" ? S_IFREG : S_IFLNK;
}

// How many bytes the file yields, if it is a yielding one.
std::optional<off_t> yields(fuse_ino_t ino) {
    if (ino >= kYieldsFirst) return static_cast<off_t>(ino - kYieldsFirst);
    if (ino >= kManyFirst && ino < kManyFirst + kManyFiles) return kManySize;
    return std::nullopt;
}

bool attributes(fuse_ino_t ino, struct stat* st) {
    *st = {};
    st->st_ino = ino;
    st->st_nlink = 1;
    mode_t type = S_IFDIR;
    if (ino == kAnswerIno) {
        type = S_IFREG;
        st->st_size = sizeof(kAnswer) - 1;
    } else if (yields(ino)) {
        type = S_IFREG;
    } else if (ino >= kTurnFirst && ino < kTurnFirst + kTurnKinds.size()) {
        type = turnType(ino - kTurnFirst, true);
    } else if (ino >= kTurnLater && ino < kTurnLater + kTurnKinds.size()) {
        type = turnType(ino - kTurnLater, false);
    } else if (ino > kTurnsDir && !(ino >= kTurnDirs && ino < kTurnDirs + kTurnKinds.size())) {
        return false;
    }
    if (type == S_IFLNK) st->st_size = sizeof(kLinkTarget) - 1;
    st->st_mode = type | (type == S_IFLNK ? 0777 : type == S_IFDIR ? 0755 : 0644);
    if (type == S_IFDIR) st->st_nlink = 2;
    return true;
}

std::optional<fuse_ino_t> child(fuse_ino_t parent, std::string_view name) {
    if (parent == kRoot) {
        if (name == "answer") return kAnswerIno;
        if (name == "yields") return kYieldsDir;
        if (name == "many") return kManyDir;
        if (name == "turns") return kTurnsDir;
    } else if (parent == kYieldsDir) {
        if (std::optional<uint64_t> bytes = number(name)) return kYieldsFirst + *bytes;
    } else if (parent == kManyDir) {
        std::optional<uint64_t> index = number(name);
        if (index && *index < kManyFiles) return kManyFirst + *index;
    } else if (parent == kTurnsDir) {
        auto kind = std::find(kTurnKinds.begin(), kTurnKinds.end(), name);
        if (kind != kTurnKinds.end()) return kTurnDirs + (kind - kTurnKinds.begin());
    } else if (parent >= kTurnDirs && parent < kTurnDirs + kTurnKinds.size() && name == "x") {
        const size_t kind = parent - kTurnDirs;
        return (gTurnLookups[kind]++ == 0 ? kTurnFirst : kTurnLater) + kind;
    }
    return std::nullopt;
}

void lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
    fuse_entry_param entry = {};
    std::optional<fuse_ino_t> ino = child(parent, name);
    if (!ino || !attributes(*ino, &entry.attr)) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    entry.ino = *ino;
    fuse_reply_entry(request, &entry);
}

void getattr(fuse_req_t request, fuse_ino_t ino, fuse_file_info*) {
    struct stat st;
    if (!attributes(ino, &st)) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    fuse_reply_attr(request, &st, 0.0);
}

void readlink(fuse_req_t request, fuse_ino_t) {
    fuse_reply_readlink(request, kLinkTarget);
}

void readdir(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    std::vector<std::string> names = {".", ".."};
    if (ino == kRoot) {
        names.insert(names.end(), {"answer", "yields", "many", "turns"});
    } else if (ino == kManyDir) {
        for (fuse_ino_t i = 0; i < kManyFiles; ++i) names.push_back(std::to_string(i));
    } else if (ino == kTurnsDir) {
        names.insert(names.end(), kTurnKinds.begin(), kTurnKinds.end());
    } else if (ino >= kTurnDirs && ino < kTurnDirs + kTurnKinds.size()) {
        names.push_back("x");
    }
    std::vector<char> buffer(size);
    size_t used = 0;
    for (size_t i = static_cast<size_t>(offset); i < names.size(); ++i) {
        // Any number but 0 (readdir skips those): the kernel looks the entry up when it is used.
        struct stat st = {};
        st.st_ino = i + 1;
        const size_t needed = fuse_add_direntry(request, buffer.data() + used, size - used,
                                                names[i].c_str(), &st, static_cast<off_t>(i + 1));
        if (needed > size - used) break;
        used += needed;
    }
    fuse_reply_buf(request, buffer.data(), used);
}

void open(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file) {
    // The kernel would stop at the reported size; these files are read to their end instead.
    if (yields(ino)) file->direct_io = 1;
    fuse_reply_open(request, file);
}

void read(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    std::string_view content;
    off_t length = 0;
    if (ino == kAnswerIno) {
        content = kAnswer;
        length = static_cast<off_t>(content.size());
    } else if (std::optional<off_t> total = yields(ino)) {
        content = kRecordLine;
        length = *total;
    }
    if (offset >= length) {
        fuse_reply_buf(request, nullptr, 0);
        return;
    }
    const size_t n =
            static_cast<size_t>(std::min<off_t>(length - offset, static_cast<off_t>(size)));
    std::vector<char> buffer(n, '\n');
    for (size_t i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(offset) + i;
        if (at < content.size()) buffer[i] = content[at];
    }
    fuse_reply_buf(request, buffer.data(), n);
}

void init(void*, fuse_conn_info* connection) {
    // Each lookup is counted: readdirplus would make lookups of its own.
    connection->want &= ~FUSE_CAP_READDIRPLUS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: test_fuse MOUNTPOINT\n");
        return 2;
    }
    fuse_lowlevel_ops operations = {};
    operations.init = init;
    operations.lookup = lookup;
    operations.getattr = getattr;
    operations.readlink = readlink;
    operations.open = open;
    operations.read = read;
    operations.readdir = readdir;
    char* options[] = {argv[0], const_cast<char*>("-o"), const_cast<char*>("allow_other"), nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, options);
    fuse_session* session = fuse_session_new(&args, &operations, sizeof(operations), nullptr);
    if (session == nullptr) return 1;
    int status = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        if (fuse_session_mount(session, argv[1]) == 0) {
            status = fuse_session_loop(session) == 0 ? 0 : 1;
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    return status;
}
