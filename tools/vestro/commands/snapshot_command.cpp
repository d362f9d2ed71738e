// SPDX-License-Identifier: Apache-2.0
// vestro snapshot DIR: what --device reads, written whole or not at all, and nowhere but in DIR.

#include <android-base/unique_fd.h>
#include <cutils/properties.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "commands/snapshot_command.h"
#include "device/device.h"
#include "device/failure.h"
#include "device/properties_file.h"
#include "device/snapshot.h"
#include "device/snapshot_copy.h"
#include "device/user_ids.h"
#include "output/printable.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

constexpr mode_t kFileMode = 0644;
constexpr mode_t kDirectoryMode = 0755;
// What the run makes everything with (under a umask of 077): until the snapshot's top directory
// takes its mode, just before the rename, no one but the caller may reach into it.
constexpr mode_t kMadeDirectoryMode = 0700;
constexpr mode_t kMadeFileMode = 0600;
constexpr mode_t kMadeUmask = 077;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The temporary name keeps at most this much of DIR's name, well under NAME_MAX with its suffix.
constexpr size_t kPartialNameKept = 200;

constexpr char kReplaced[] = "changed while it was being written";
constexpr char kNewOrEmpty[] = "; a snapshot goes to a new or empty directory";

// Set by the signals that end a run: the writing stops, and what it wrote goes.
volatile sig_atomic_t interruptedBy = 0;

void noteInterruption(int signal) {
    interruptedBy = signal;
}

// The signals whose default ends the process, but for those that no handler takes (KILL, STOP)
// and the faults that a handler cannot return from; the real-time ones besides.
constexpr int kEndingSignals[] = {
        SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2,
        SIGALRM,   SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
        SIGPOLL,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
};

// Installed before the source is read, so that one rule holds for the whole run. A signal that
// was ignored when the run started (under nohup, in a script's background job) stays ignored.
void catchEndingSignals() {
    struct sigaction action = {};
    action.sa_handler = noteInterruption;
    sigemptyset(&action.sa_mask);
    const auto take = [&action](int signal) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    };
    for (int signal : kEndingSignals) take(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) take(signal);
    // A file past RLIMIT_FSIZE then fails to be written (EFBIG) and goes with the rest.
    signal(SIGXFSZ, SIG_IGN);
}

bool interrupted(std::string* why) {
    if (interruptedBy == 0) return false;
    *why = std::string("interrupted by ") + strsignal(interruptedBy);
    return true;
}

// Ends a run that failed: by the signal that interrupted it, where one did, as it would have
// ended untouched; else with why.
int endFailed(const std::string& why) {
    if (interruptedBy != 0) {
        signal(interruptedBy, SIG_DFL);
        raise(interruptedBy);
    }
    sayError(why);
    return kTrouble;
}

// The names in the directory dir, but "." and "..", read through a descriptor of its own.
bool listNames(int dir, std::vector<std::string>* names) {
    unique_fd listed(TEMP_FAILURE_RETRY(fcntl(dir, F_DUPFD_CLOEXEC, 0)));
    if (!listed.ok()) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(android::base::Fdopendir(std::move(listed)),
                                                closedir);
    if (!listing) return false;
    // The copy shares dir's offset, which an earlier listing may have moved.
    rewinddir(listing.get());
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names->emplace_back(name);
    }
    return errno == 0;
}

// Where the snapshot goes: DIR's parent, opened before any snapshot is shown, and DIR's name in
// it; and DIR itself where it is there (empty), whose owner and mode the snapshot takes.
struct Target {
    unique_fd parent;
    std::string parentPath;
    std::string name;
    std::string shown;  // DIR as given, for messages
    bool exists = false;
    struct stat st = {};

    // The entry name beside DIR, for messages.
    std::string beside(const std::string& entry) const {
        if (parentPath == ".") return printable(entry);
        return printable(parentPath == "/" ? "/" + entry : parentPath + "/" + entry);
    }
};

bool openTarget(const std::string& dir, Target* target, std::string* why) {
    target->shown = printable(dir);
    // DIR as the command line gave it.
    const std::string named = "snapshot DIR " + quoted(dir);
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    target->parentPath = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    target->name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (target->name.empty() || target->name == "." || target->name == ".." ||
        target->name == "/") {
        return refuse(why, named + " names no directory of its own" + kNewOrEmpty);
    }
    target->parent = openGiven(target->parentPath);
    if (!target->parent.ok()) return fail(why, named + ": " + printable(target->parentPath));
    struct stat st;
    if (fstatat(target->parent.get(), target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || fail(why, named);
    }
    if (!S_ISDIR(st.st_mode)) {
        return refuse(why, named + " is not a directory" + kNewOrEmpty);
    }
    unique_fd existing(TEMP_FAILURE_RETRY(
            openat(target->parent.get(), target->name.c_str(), kDirectoryFlags)));
    std::vector<std::string> names;
    if (!existing.ok() || fstat(existing.get(), &target->st) != 0 ||
        !listNames(existing.get(), &names)) {
        return fail(why, named);
    }
    if (!names.empty()) return refuse(why, named + " is not empty" + kNewOrEmpty);
    target->exists = true;
    return true;
}

// The start of the temporary names of the snapshots into DIR: ".NAME.partial-", then the
// writer's PID, "-" and a number.
std::string partialPrefix(const Target& target) {
    return "." + target.name.substr(0, kPartialNameKept) + ".partial-";
}

// Removes a stale partial snapshot, the caller's: each directory opened without following a link,
// no deeper than a snapshot goes.
bool removeTree(int parent, const std::string& name, size_t depth) {
    unique_fd dir(TEMP_FAILURE_RETRY(openat(parent, name.c_str(), kDirectoryFlags)));
    std::vector<std::string> names;
    if (!dir.ok() || !listNames(dir.get(), &names)) return false;
    for (const std::string& entry : names) {
        if (unlinkat(dir.get(), entry.c_str(), 0) == 0) continue;
        if (errno != EISDIR || depth == 0 || !removeTree(dir.get(), entry, depth - 1)) {
            return false;
        }
    }
    return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// The process that wrote a temporary name, where the name is one of a snapshot into DIR.
std::optional<pid_t> partialWriter(const Target& target, const std::string& name) {
    const std::string prefix = partialPrefix(target);
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(std::string_view(rest).substr(0, dash)) ||
        !digits(std::string_view(rest).substr(dash + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

// The partial snapshots that earlier runs into DIR left (one that was killed leaves one): each is
// named in a line, and removed where it is a directory of the caller's whose process is gone.
void clearStalePartials(const Target& target) {
    std::vector<std::string> names;
    if (!listNames(target.parent.get(), &names)) return;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::optional<pid_t> writer = partialWriter(target, name);
        struct stat st;
        if (!writer || fstatat(target.parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const std::string found = target.beside(name) + ": a partial snapshot of an earlier run";
        const std::string process = "its process " + std::to_string(*writer);
        if (!S_ISDIR(st.st_mode)) {
            sayError(found + "; left, as it is not a directory");
        } else if (st.st_uid != geteuid()) {
            sayError(found + "; left, as it is not the caller's");
        } else if (kill(*writer, 0) == 0 || errno != ESRCH) {
            sayError(found + "; left, as " + process + " may still be running");
        } else if (removeTree(target.parent.get(), name, kMaxSnapshotDepth)) {
            sayError(found + "; removed, as " + process + " is gone");
        } else {
            std::string why;
            fail(&why, found + "; left, as it could not be removed");
            sayError(why);
        }
    }
}

// The snapshot being written under its temporary name beside DIR, and everything the run made
// there. A failed run removes what it made by the names it made, from the descriptors it holds,
// deepest first: nothing is opened then, since an open may be what failed (ENFILE, ENOMEM).
class Writer {
public:
    // A directory that files and directories are made in: fd, and where what is made there is
    // recorded. The writer holds the descriptors of the snapshot's own directories (the top, data,
    // data/system, data/system/users, proc); a user's directory is open only while it is filled
    // (a device may hold more users than a process may hold descriptors), and what is made in it
    // is recorded as "N/name" in the users directory. Removing that name from the users
    // directory's descriptor resolves one directory, N, in a tree that no one but the caller
    // could reach into: its top is kMadeDirectoryMode and the caller's, checked as it was made.
    struct Place {
        int fd = -1;
        size_t recordIn = 0;
        std::string prefix;
        std::string shown;
    };

    explicit Writer(const Target& target) : target_(target) {}

    // Makes the temporary directory ".NAME.partial-PID-N" beside DIR, and checks that it is the
    // empty directory made.
    bool start(std::string* why) {
        const std::string prefix = partialPrefix(target_) + std::to_string(getpid()) + "-";
        const Place beside = {target_.parent.get(), kBeside, "", ""};
        for (int attempt = 0;; ++attempt) {
            temporary_ = prefix + std::to_string(attempt);
            unique_fd root;
            if (makeAndOpen(beside, temporary_, target_.beside(temporary_), &root, why)) {
                held_.push_back({std::move(root), target_.shown, made_.size() - 1});
                break;
            }
            if (errno != EEXIST || attempt == 100) return false;
        }
        std::vector<std::string> names;
        if (!listNames(held_[0].fd.get(), &names)) {
            return fail(why, target_.beside(temporary_));
        }
        if (!names.empty()) return refuse(why, target_.beside(temporary_) + ": " + kReplaced);
        return true;
    }

    Place top() const { return placeOf(0); }

    // Makes the directory name in the place in, and gives the place it is: held by the writer,
    // or, where open is given, held there while it is filled.
    bool makeDirectory(const Place& in, const std::string& name, Place* made, unique_fd* open,
                       std::string* why) {
        const std::string shown = in.shown + "/" + printable(name);
        unique_fd fd;
        if (!makeAndOpen(in, name, shown, &fd, why)) return false;
        if (fchmod(fd.get(), kDirectoryMode) != 0) return fail(why, "chmod " + shown);
        if (open != nullptr) {
            *made = {fd.get(), in.recordIn, in.prefix + name + "/", shown};
            *open = std::move(fd);
            return true;
        }
        held_.push_back({std::move(fd), shown, made_.size() - 1});
        *made = placeOf(held_.size() - 1);
        return true;
    }

    bool writeFile(const Place& in, const std::string& name, const std::string& text,
                   std::string* why) {
        const std::string shown = in.shown + "/" + printable(name);
        unique_fd fd(TEMP_FAILURE_RETRY(openat(in.fd, name.c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                               kMadeFileMode)));
        if (!fd.ok()) return fail(why, "create " + shown);
        struct stat st = {};
        const bool known = fstat(fd.get(), &st) == 0;
        made_.push_back({in.recordIn, in.prefix + name, st.st_dev, known ? st.st_ino : 0});
        if (!known) return fail(why, "create " + shown);
        if (fchmod(fd.get(), kFileMode) != 0) return fail(why, "chmod " + shown);
        if (!writeAll(fd.get(), text.data(), text.size()) || close(fd.release()) != 0) {
            return fail(why, "write " + shown);
        }
        return true;
    }

    // Counts an entry of the users tree, and its bytes, against the limits of --device.
    bool countEntry(uint64_t bytes, std::string* why) {
        if (++entries_ > kMaxSnapshotEntries) {
            return refuse(why, std::string(kUsersDir) + " " + pastEntriesLimit(true));
        }
        treeBytes_ += bytes;
        if (treeBytes_ > kMaxSnapshotTreeSize) {
            return refuse(why, std::string(kUsersDir) + " " + pastTreeSizeLimit(true));
        }
        return true;
    }

    // Gives the snapshot DIR's name: once each directory held is still the entry it was made as,
    // the top takes an existing DIR's owner and mode (else kDirectoryMode).
    bool finish(std::string* why) {
        for (const Held& held : held_) {
            if (!stillMade(made_[held.made])) {
                return refuse(why, shownOf(made_[held.made]) + ": " + kReplaced);
            }
        }
        const int top = held_[0].fd.get();
        mode_t mode = kDirectoryMode;
        if (target_.exists) {
            // DIR's owner as the writer sees it now: inside a snapshot's user namespace only the
            // caller's own IDs are mapped, and they are not the numbers seen before it.
            struct stat dir, st;
            if (fstatat(target_.parent.get(), target_.name.c_str(), &dir, AT_SYMLINK_NOFOLLOW) !=
                        0 ||
                dir.st_dev != target_.st.st_dev || dir.st_ino != target_.st.st_ino) {
                return refuse(why, target_.shown + ": " + kReplaced);
            }
            if (fstat(top, &st) != 0) return fail(why, "chown " + target_.shown);
            if ((st.st_uid != dir.st_uid || st.st_gid != dir.st_gid) &&
                fchown(top, dir.st_uid, dir.st_gid) != 0) {
                return fail(why, "chown " + target_.shown);
            }
            mode = target_.st.st_mode & 07777;
        }
        if (fchmod(top, mode) != 0) return fail(why, "chmod " + target_.shown);
        if (renameat(target_.parent.get(), temporary_.c_str(), target_.parent.get(),
                     target_.name.c_str()) != 0) {
            return fail(why, "rename to " + target_.shown);
        }
        return true;
    }

    // Removes what the run made, deepest first (each entry was made after the directory that
    // holds it), and gives what it could not remove.
    std::vector<std::string> removeAll() {
        std::vector<std::string> left;
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
            const int dir = fdOf(made->in);
            const bool inside = made->in != kBeside && made->name.find('/') == std::string::npos;
            struct stat st;
            if (fstatat(dir, made->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) left.push_back(shownOf(*made));
                continue;
            }
            if (isMade(*made, st)) {
                const int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
                if (unlinkat(dir, made->name.c_str(), flags) != 0) left.push_back(shownOf(*made));
                continue;
            }
            // What stands in the snapshot in place of what it made (or of what it could not tell
            // from it) is removed where it is no directory: a link itself, never what it leads
            // to. What it made is then elsewhere, or unknown.
            if (inside && !S_ISDIR(st.st_mode)) unlinkat(dir, made->name.c_str(), 0);
            left.push_back(shownOf(*made) + (made->ino != 0 ? " (moved away)" : ""));
        }
        return left;
    }

private:
    // Where the top directory is made: beside DIR, in its parent.
    static constexpr size_t kBeside = SIZE_MAX;

    // An entry that the run made: its name in a directory held (kBeside: DIR's parent), and the
    // inode that it was made as (0 where that is not known: it is then not removed).
    struct Made {
        size_t in;
        std::string name;
        dev_t dev;
        ino_t ino;
    };
    // A directory that the writer holds open, and which entry of made_ it is.
    struct Held {
        unique_fd fd;
        std::string shown;
        size_t made;
    };

    int fdOf(size_t held) const {
        return held == kBeside ? target_.parent.get() : held_[held].fd.get();
    }

    Place placeOf(size_t held) const { return {held_[held].fd.get(), held, "", held_[held].shown}; }

    // Where the entry made is: in the temporary directory, not yet DIR.
    std::string shownOf(const Made& made) const {
        if (made.in == kBeside) return target_.beside(made.name);
        return target_.beside(temporary_) + held_[made.in].shown.substr(target_.shown.size()) +
               "/" + printable(made.name);
    }

    static bool isMade(const Made& made, const struct stat& st) {
        return made.ino != 0 && st.st_dev == made.dev && st.st_ino == made.ino;
    }

    bool stillMade(const Made& made) const {
        struct stat st;
        return fstatat(fdOf(made.in), made.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               isMade(made, st);
    }

    // Makes the directory name in the place in, opens it without following a link, and checks
    // that what was opened is what was made: a directory of the caller's, with the mode it was
    // made with, and the inode that the name gave just after it was made.
    bool makeAndOpen(const Place& in, const std::string& name, const std::string& shown,
                     unique_fd* opened, std::string* why) {
        if (mkdirat(in.fd, name.c_str(), kMadeDirectoryMode) != 0) {
            return fail(why, "mkdir " + shown);
        }
        struct stat made = {};
        const bool known = fstatat(in.fd, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(made.st_mode) && made.st_uid == geteuid();
        made_.push_back({in.recordIn, in.prefix + name, made.st_dev, known ? made.st_ino : 0});
        opened->reset(TEMP_FAILURE_RETRY(openat(in.fd, name.c_str(), kDirectoryFlags)));
        // Gone (ENOENT), a link (ELOOP) or no longer a directory (ENOTDIR): what was made is not
        // there. One cause, one message.
        if (!opened->ok() && errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
            return fail(why, "open " + shown);
        }
        struct stat st;
        if (opened->ok() && fstat(opened->get(), &st) != 0) return fail(why, "open " + shown);
        if (!opened->ok() || !isMade(made_.back(), st) ||
            (st.st_mode & 07777) != kMadeDirectoryMode) {
            return refuse(why, shown + ": " + kReplaced);
        }
        return true;
    }

    const Target& target_;
    std::string temporary_;
    std::vector<Made> made_;
    std::vector<Held> held_;  // the top first
    size_t entries_ = 0;
    uint64_t treeBytes_ = 0;
};

using Place = Writer::Place;

// Copies the entry name of the users directory (or of a directory in it) where the library and
// the tool read it, into the place to: a regular file whole, a directory in its place as an empty
// one. shown is its path as read.
bool copyUserFile(int dir, const std::string& name, const std::string& shown, const Place& to,
                  Writer* writer, std::string* why) {
    if (interrupted(why)) return false;
    SnapshotEntry entry;
    if (!openSnapshotEntry(dir, name.c_str(), EntryKind::kEither, shown, &entry, why)) {
        // A file that is not there is not read either.
        return errno == ENOENT;
    }
    if (S_ISDIR(entry.st.st_mode)) {
        Place made;
        unique_fd open;
        return writer->countEntry(0, why) && writer->makeDirectory(to, name, &made, &open, why);
    }
    std::string text;
    return readSnapshotFile(entry, &text, why) && writer->countEntry(text.size(), why) &&
           writer->writeFile(to, name, text, why);
}

// The users directory's files that the library and the tool read: the record files, and in each
// user's directory its persona record file (and user 0's, the persona list).
bool writeUsers(Writer* writer, std::string* why) {
    Place data, system, users;
    if (!writer->makeDirectory(writer->top(), "data", &data, nullptr, why) ||
        !writer->makeDirectory(data, "system", &system, nullptr, why) ||
        !writer->makeDirectory(system, "users", &users, nullptr, why)) {
        return false;
    }
    unique_fd source(
            TEMP_FAILURE_RETRY(open(kUsersDir, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)));
    if (!source.ok()) {
        // Where there is no users directory, there is no user: the copy stays empty.
        return errno == ENOENT || fail(why, kUsersDir);
    }
    std::vector<std::string> names;
    if (!listNames(source.get(), &names)) return fail(why, kUsersDir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string shown = std::string(kUsersDir) + "/" + name;
        if (recordFileUserId(name)) {
            if (!copyUserFile(source.get(), name, shown, users, writer, why)) return false;
            continue;
        }
        const std::optional<int> id = plainUserId(name);
        if (!id) continue;
        std::vector<std::string> read = {name + ".xml"};
        if (*id == 0) read.push_back(kPersonaListName);
        SnapshotEntry userDir;
        if (!openSnapshotEntry(source.get(), name.c_str(), EntryKind::kEither, shown, &userDir,
                               why)) {
            if (errno == ENOENT) continue;
            return false;
        }
        // A user's name that is a file holds no file that the library reads.
        if (!S_ISDIR(userDir.st.st_mode)) continue;
        Place user;
        unique_fd userOpen;
        for (const std::string& file : read) {
            struct stat st;
            if (fstatat(userDir.fd.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                return fail(why, shown + "/" + file);
            }
            if (!userOpen.ok() && !(writer->countEntry(0, why) &&
                                    writer->makeDirectory(users, name, &user, &userOpen, why))) {
                return false;
            }
            if (!copyUserFile(userDir.fd.get(), file, shown + "/" + file, user, writer, why)) {
                return false;
            }
        }
    }
    return true;
}

// A property's line in getprop's form; false where its value breaks the line rule.
bool addProperty(const std::string& key, const std::string& value, std::string* text,
                 std::string* why) {
    const std::string refusal = lineBreakRefusal(key, value);
    if (!refusal.empty()) return refuse(why, refusal);
    *text += "[" + key + "]: [" + value + "]\n";
    return true;
}

// The library's properties in getprop's form, those that are set, then the build identity and
// when the snapshot was taken.
bool writeProperties(Writer* writer, const std::vector<Property>& identity, const std::string& time,
                     std::string* why) {
    std::string text;
    for (const char* key : kLibraryProperties) {
        // As the library reads it: its first kPropertyValueLength bytes, an empty value unset.
        char buffer[PROPERTY_VALUE_MAX];
        if (property_get(key, buffer, "") == 0) continue;
        if (!addProperty(key, buffer, &text, why)) return false;
    }
    for (const Property& property : identity) {
        if (!addProperty(property.key, property.value, &text, why)) return false;
    }
    return addProperty(kSnapshotTimeProperty, time, &text, why) &&
           writer->writeFile(writer->top(), "properties", text, why);
}

// The live device's build identity, those set. The platform's read keeps kPropertyValueLength
// bytes, which cuts none of them: an Android 11 build refuses a longer fingerprint.
std::vector<Property> liveIdentity() {
    std::vector<Property> identity;
    for (const char* key : kIdentityProperties) {
        char buffer[PROPERTY_VALUE_MAX];
        if (property_get(key, buffer, "") > 0) identity.push_back({key, buffer});
    }
    return identity;
}

// Now, in UTC, as the snapshot's time property gives it.
std::string utcNow() {
    const time_t now = time(nullptr);
    struct tm utc = {};
    char text[32] = "";
    if (gmtime_r(&now, &utc) != nullptr) strftime(text, sizeof(text), kSnapshotTimeFormat, &utc);
    return text;
}

// The mount table, as the library reads it.
bool writeMounts(Writer* writer, std::string* why) {
    SnapshotEntry table;
    table.shown = kMountsFile;
    table.fd.reset(TEMP_FAILURE_RETRY(open(kMountsFile, O_RDONLY | O_CLOEXEC)));
    if (!table.fd.ok() || fstat(table.fd.get(), &table.st) != 0) return fail(why, kMountsFile);
    std::string text;
    Place proc;
    return readSnapshotFile(table, &text, why) &&
           writer->makeDirectory(writer->top(), "proc", &proc, nullptr, why) &&
           writer->writeFile(proc, "mounts", text, why);
}

// The source's identity, and whether it holds a mount table: the live device's, or the snapshot's.
bool writeSnapshot(Writer* writer, const ShownSnapshot& source, const std::string& time,
                   std::string* why) {
    return writeProperties(writer, source.identity, time, why) &&
           (!source.mountTable || writeMounts(writer, why)) && writeUsers(writer, why) &&
           !interrupted(why);
}

// What a failed run says it left, where it left anything: a few names, and how many more.
std::string leftOver(const std::vector<std::string>& left) {
    if (left.empty()) return "nothing written";
    constexpr size_t kNamed = 3;
    std::string text = "left ";
    for (size_t i = 0; i < left.size() && i < kNamed; ++i) text += (i == 0 ? "" : ", ") + left[i];
    if (left.size() > kNamed) text += " and " + std::to_string(left.size() - kNamed) + " more";
    return text;
}

}  // namespace

int runSnapshot(const Options& options) {
    const std::string time = utcNow();
    catchEndingSignals();
    Target target;
    std::string why;
    ShownSnapshot source;
    source.mountTable = true;
    if (!openTarget(options.arguments[0], &target, &why) ||
        (!options.devices.empty() && !enterSnapshot(options.devices[0], &why, &source))) {
        return endFailed(why);
    }
    if (options.devices.empty()) source.identity = liveIdentity();
    if (interrupted(&why)) return endFailed(why + "; nothing written");
    clearStalePartials(target);
    umask(kMadeUmask);
    Writer writer(target);
    if (writer.start(&why) && writeSnapshot(&writer, source, time, &why) && writer.finish(&why)) {
        return kSuccess;
    }
    return endFailed(why + "; " + leftOver(writer.removeAll()));
}

}  // namespace vestro::tool
