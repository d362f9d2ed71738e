// SPDX-License-Identifier: Apache-2.0
// vestro snapshot and vestro diff: a snapshot answers every command as its source did, is written
// whole or not at all, and two snapshots differ in what their files say.

#include <android-base/unique_fd.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fleet_shape.h"
#include "needs_namespace.h"
#include "sandbox.h"
#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;
namespace fs = std::filesystem;

// The users that users --json lists.
std::vector<std::string> userIds(const std::string& usersJson) {
    std::vector<std::string> ids;
    const std::regex id("\"id\": (-?[0-9]+)");
    for (auto it = std::sregex_iterator(usersJson.begin(), usersJson.end(), id);
         it != std::sregex_iterator(); ++it) {
        ids.push_back((*it)[1]);
    }
    return ids;
}

// Every command's JSON, with its status and standard error, on the device that args name.
std::map<std::string, ToolRun> answers(const Args& device, const Start& start = {}) {
    auto run = [&device, &start](Args args) {
        args.insert(args.begin(), device.begin(), device.end());
        Start with = start;
        with.args = args;
        return runTool(with);
    };
    std::map<std::string, ToolRun> runs;
    runs["users"] = run({"users", "--json"});
    runs["storage"] = run({"storage", "--json"});
    runs["check"] = run({"check", "--json"});
    for (const std::string& id : userIds(runs["users"].out)) {
        runs["user " + id] = run({"user", id, "--json"});
    }
    return runs;
}

// What the source (a snapshot, or "" for the live device) answered, as the copy answers it: each
// record naming the copy, the live device's in the fleet shape.
std::string asTheCopy(const std::string& out, const std::string& source, const std::string& copy) {
    if (source.empty()) return onSnapshotJson(copy, out);
    std::string named = out;
    const std::string from = recordStart(source);
    for (size_t at = 0; (at = named.find(from, at)) != std::string::npos;) {
        named.replace(at, from.size(), recordStart(copy));
    }
    return named;
}

void expectSameAnswers(const std::map<std::string, ToolRun>& source, const std::string& sourceName,
                       const std::map<std::string, ToolRun>& copy, const std::string& copyName,
                       const std::string& what) {
    ASSERT_GT(source.size(), 3u) << what << ": no user";
    ASSERT_EQ(source.size(), copy.size()) << what;
    for (const auto& [command, run] : source) {
        const ToolRun& other = copy.at(command);
        EXPECT_EQ(run.status, other.status) << what << ": " << command;
        EXPECT_EQ(asTheCopy(run.out, sourceName, copyName), other.out) << what << ": " << command;
        EXPECT_EQ(run.err, other.err) << what << ": " << command;
    }
}

// Every entry below dir, by its path relative to dir, with its mode, and whose it is.
std::map<std::string, std::pair<mode_t, uid_t>> entries(const std::string& dir) {
    std::map<std::string, std::pair<mode_t, uid_t>> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) != 0) continue;
        found[fs::relative(entry.path(), dir).string()] = {st.st_mode, st.st_uid};
    }
    return found;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class SnapshotTest : public NeedsNamespaceTest {};

// For each example device, the snapshot that vestro writes of it answers every command as the
// device does, holds directories 0755 and files 0644 of the caller's, and diff finds nothing.
TEST_F(SnapshotTest, ASnapshotOfEachExampleDeviceAnswersAsItDoes) {
    for (const std::string& device : {kDevice, kLegacy, kInconsistent}) {
        SnapshotWriter scratch;
        const std::string copy = scratch.path("copy");
        const ToolRun written = runTool({"--device", device, "snapshot", copy});
        ASSERT_EQ(0, written.status) << device << ": " << written.err;
        EXPECT_EQ("", written.out + written.err) << device;
        expectSameAnswers(answers({"--device", device}), device, answers({"--device", copy}), copy,
                          device);

        const auto written_entries = entries(copy);
        EXPECT_TRUE(written_entries.contains("properties")) << device;
        EXPECT_EQ(fs::exists(device + "/proc/mounts"), written_entries.contains("proc/mounts"))
                << device;
        for (const auto& [path, kind] : written_entries) {
            const auto [mode, owner] = kind;
            EXPECT_EQ(getuid(), owner) << device << ": " << path;
            EXPECT_TRUE(S_ISDIR(mode) || S_ISREG(mode)) << device << ": " << path;
            EXPECT_EQ(S_ISDIR(mode) ? 0755u : 0644u, mode & 07777) << device << ": " << path;
        }
        // Nothing but what the library and the tool read: the user list is not.
        EXPECT_FALSE(written_entries.contains("data/system/users/userlist.xml")) << device;
        // Only the library's properties, in getprop's form.
        for (const std::string& line :
             {std::string("[dalvik.vm.heapsize]"), std::string("persist.sys.locale")}) {
            EXPECT_EQ(std::string::npos, readFile(copy + "/properties").find(line)) << device;
        }

        const ToolRun same = runTool({"diff", device, copy});
        EXPECT_EQ(0, same.status) << device << ": " << same.err;
        EXPECT_EQ("", same.out + same.err) << device;
    }
}

// A file's text without its lines that begin with start.
std::string withoutLines(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(start)) kept += line + "\n";
    }
    return kept;
}

constexpr char kTimeLine[] = "[vestro.snapshot.time]: [";

// A snapshot of a snapshot's view is the same again: what snapshot writes, --device reads whole
// (but for the time it was taken).
TEST_F(SnapshotTest, ASnapshotOfASnapshotIsTheSame) {
    SnapshotWriter scratch;
    ASSERT_EQ(0, runTool({"--device", kInconsistent, "snapshot", scratch.path("one")}).status);
    ASSERT_EQ(0,
              runTool({"--device", scratch.path("one"), "snapshot", scratch.path("two")}).status);
    const auto one = entries(scratch.path("one"));
    EXPECT_EQ(one, entries(scratch.path("two")));
    for (const auto& [path, kind] : one) {
        if (!S_ISREG(kind.first)) continue;
        EXPECT_EQ(withoutLines(readFile(scratch.path("one/" + path)), kTimeLine),
                  withoutLines(readFile(scratch.path("two/" + path)), kTimeLine))
                << path;
    }
}

// The UTC time of now, as the snapshot's time property gives it.
std::string utcText(time_t when) {
    struct tm utc = {};
    gmtime_r(&when, &utc);
    char text[32];
    strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A snapshot keeps the build identity that its source gives, whole and after the library's
// properties, and when it was taken; diff names each side with its fingerprint.
TEST_F(SnapshotTest, TheBuildIdentityIsKeptAndShownByDiff) {
    const std::string library = "[ro.crypto.type]: [file]\n";
    const std::string longFingerprint = "vendor/board/board:11/" + std::string(120, 'x') + ":user";
    struct Case {
        const char* name;
        std::string properties;   // the source's
        std::string kept;         // what the snapshot's properties hold before the time
        std::string fingerprint;  // as diff's JSON names it
    };
    for (const Case& c : {
                 Case{"the whole identity, among other properties",
                      "[dalvik.vm.heapsize]: [512m]\n[ro.build.version.sdk]: [30]\n"
                      "[ro.build.fingerprint]: [v/b/b:11/R/1:user/release-keys]\n"
                      "[ro.crypto.type]: [file]\n[ro.product.model]: [board]\n"
                      "[ro.build.version.release]: [11]\n",
                      library + "[ro.build.fingerprint]: [v/b/b:11/R/1:user/release-keys]\n"
                                "[ro.product.model]: [board]\n"
                                "[ro.build.version.release]: [11]\n[ro.build.version.sdk]: [30]\n",
                      "\"v/b/b:11/R/1:user/release-keys\""},
                 Case{"a fingerprint longer than the platform's read, kept whole",
                      "ro.crypto.type=file\nro.build.fingerprint=" + longFingerprint + "\n",
                      library + "[ro.build.fingerprint]: [" + longFingerprint + "]\n",
                      "\"" + longFingerprint + "\""},
                 Case{"none, and an empty model, which is unset",
                      "ro.crypto.type=file\nro.product.model=\n", library, "null"},
                 Case{"a time the source gives is not the snapshot's",
                      "ro.crypto.type=file\nvestro.snapshot.time=2001-01-01T00:00:00Z\n", library,
                      "null"},
         }) {
        SnapshotWriter scratch;
        ASSERT_TRUE(scratch.writeSmallDevice("source")) << c.name;
        ASSERT_TRUE(scratch.write({{"source/properties", c.properties}})) << c.name;
        const time_t before = time(nullptr);
        const ToolRun written =
                runTool({"--device", scratch.path("source"), "snapshot", scratch.path("copy")});
        const time_t after = time(nullptr);
        ASSERT_EQ(0, written.status) << c.name << ": " << written.err;

        const std::string properties = readFile(scratch.path("copy/properties"));
        EXPECT_EQ(c.kept, withoutLines(properties, kTimeLine)) << c.name;
        const size_t time = properties.find(kTimeLine);
        ASSERT_NE(std::string::npos, time) << c.name;
        const std::string taken = properties.substr(time + strlen(kTimeLine), 20);
        EXPECT_TRUE(taken == utcText(before) || taken == utcText(after)) << c.name << ": " << taken;
        EXPECT_TRUE(properties.ends_with(kTimeLine + taken + "]\n")) << c.name;

        // Against its source with a user more, diff names both with the fingerprint.
        ASSERT_TRUE(scratch.write({{"source/data/system/users/11.xml", "<user flags=\"16\" />\n"}}))
                << c.name;
        const ToolRun diff =
                runTool({"diff", "--json", scratch.path("copy"), scratch.path("source")});
        EXPECT_EQ(1, diff.status) << c.name << ": " << diff.err;
        EXPECT_TRUE(diff.out.starts_with(
                "[\n  {\"snapshot\": null, \"change\": \"compared\", "
                "\"user\": null, \"what\": null, \"a\": {\"dir\": \"" +
                scratch.path("copy") + "\", \"fingerprint\": " + c.fingerprint +
                "}, \"b\": {\"dir\": \"" + scratch.path("source") +
                "\", \"fingerprint\": " + c.fingerprint + "}},\n"))
                << c.name << ": " << diff.out;
    }
}

// The live view that the tests' children show: a fresh root whose users directory holds the files
// of the fixture chosen, with the storage of user 30 (who has no record file) mounted; or, as on
// a host, one without a users directory.
enum class LiveFixture { kSmall, kTooManyEntries, kTooLargeFile, kManyFiles, kNoUsersDirectory };
LiveFixture liveFixture = LiveFixture::kSmall;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

void showLiveView() {
    std::string why;
    if (!vestro::sandbox::enterFreshRoot(&why)) {
        fprintf(stderr, "%s", why.c_str());
        _exit(125);
    }
    if (liveFixture == LiveFixture::kNoUsersDirectory) return;
    const std::string users = "/data/system/users";
    std::error_code error;
    fs::create_directories(users + "/0", error);
    fs::create_directories(users + "/10", error);
    writeFile(users + "/0.xml", "<user id=\"0\" flags=\"19\" />\n");
    writeFile(users + "/10.xml", "<user id=\"10\" flags=\"4144\" attributes=\"2\" />\n");
    writeFile(users + "/10/10.xml", "<persona personastate=\"ACTIVE\" />\n");
    writeFile(users + "/0/personalist.xml", "<user id=\"10\" />\n<user id=\"11\" />\n");
    writeFile(users + "/userlist.xml", "<users />\n");
    switch (liveFixture) {
        case LiveFixture::kSmall:
        case LiveFixture::kNoUsersDirectory:
            break;
        case LiveFixture::kTooManyEntries:
        case LiveFixture::kManyFiles:
            for (int id = 1000; id < (liveFixture == LiveFixture::kManyFiles ? 9000 : 11000);
                 ++id) {
                writeFile(users + "/" + std::to_string(id) + ".xml", "<user flags=\"16\" />\n");
            }
            break;
        case LiveFixture::kTooLargeFile:
            writeFile(users + "/20.xml", std::string((4 << 20) + 1, 'x'));
            break;
    }
    // The storage of a user without a record file, for check to find; /mnt is the host's until
    // a tmpfs of the namespace's own covers it.
    if (!vestro::sandbox::mountTmpfs("/mnt", &why)) _exit(125);
    fs::create_directories("/mnt/user/30/emulated", error);
    if (!vestro::sandbox::mountTmpfs("/mnt/user/30/emulated", &why)) _exit(125);
}

Start live(const Args& args) {
    return Start{.args = args, .prepare = showLiveView};
}

// On a live view, vestro snapshot then vestro --device answers as the live vestro did.
TEST_F(SnapshotTest, ASnapshotOfTheLiveDeviceAnswersAsItDid) {
    liveFixture = LiveFixture::kSmall;
    SnapshotWriter scratch;
    const std::string copy = scratch.path("live");
    const ToolRun written = runTool(live({"snapshot", copy}));
    if (written.status == 125) GTEST_SKIP() << "no fresh root: " << written.err;
    ASSERT_EQ(0, written.status) << written.err;
    const auto fromLive = answers({}, live({}));
    expectSameAnswers(fromLive, "", answers({"--device", copy}), copy, "the live view");
    EXPECT_NE(std::string::npos, fromLive.at("check").out.find("storage-of-missing-user"));
    EXPECT_NE(std::string::npos, fromLive.at("check").out.find("record-missing"));
    EXPECT_TRUE(fs::exists(copy + "/data/system/users/10/10.xml"));
    EXPECT_FALSE(fs::exists(copy + "/data/system/users/userlist.xml"));
}

// Where there is no users directory (a host's live view), there is no user: the snapshot holds an
// empty one, and answers as the live view does: users lists nobody, check has nothing to check.
TEST_F(SnapshotTest, WithoutAUsersDirectoryTheSnapshotHoldsNoUser) {
    liveFixture = LiveFixture::kNoUsersDirectory;
    SnapshotWriter scratch;
    const std::string copy = scratch.path("live");
    const ToolRun written = runTool(live({"snapshot", copy}));
    if (written.status == 125) GTEST_SKIP() << "no fresh root: " << written.err;
    EXPECT_EQ(0, written.status);
    EXPECT_EQ("", written.out);
    EXPECT_EQ("", written.err);
    std::error_code error;
    EXPECT_TRUE(fs::is_directory(copy + "/data/system/users", error));
    EXPECT_TRUE(fs::is_empty(copy + "/data/system/users", error));
    EXPECT_TRUE(fs::is_regular_file(copy + "/properties"));
    // The live view's line says where a host's users are; the snapshot's has no such hint.
    const std::string noUser = "no user found";
    for (const char* command : {"users", "check"}) {
        const bool check = command == std::string("check");
        const ToolRun fromLive = runTool(live({command, "--json"}));
        EXPECT_EQ(check ? 2 : 0, fromLive.status) << command;
        EXPECT_EQ(check ? "" : "[]\n", fromLive.out) << command;
        EXPECT_EQ("vestro: " + noUser + " (on a host, give --device DIR)\n", fromLive.err)
                << command;
        const ToolRun fromCopy = runTool({"--device", copy, command, "--json"});
        EXPECT_EQ(fromLive.status, fromCopy.status) << command;
        EXPECT_EQ(
                check ? "[\n  {\"snapshot\": \"" + copy + "\", \"error\": \"" + noUser + "\"}\n]\n"
                      : onSnapshotJson(copy, fromLive.out),
                fromCopy.out)
                << command;
        EXPECT_EQ("vestro: " + noUser + "\n", fromCopy.err) << command;
    }
}

// Where DIR is there and not empty, or the source cannot be read whole, nothing is written: DIR is
// left as it was, and nothing is left beside it.
TEST_F(SnapshotTest, ARefusedSnapshotWritesNothing) {
    struct Case {
        const char* name;
        std::function<bool(const SnapshotWriter&)> setUp;  // writes target (and source)
        Args args;                                         // "@" stands for the scratch directory
        LiveFixture fixture;                               // for a live source (no --device)
        std::string err;                                   // "@" stands for the scratch directory
    };
    const auto none = [](const SnapshotWriter&) { return true; };
    const std::vector<Case> cases = {
            {"a directory that is not empty",
             [](const SnapshotWriter& s) {
                 return s.write({{"target/keep", "mine\n"}});
             },
             {"--device", kDevice, "snapshot", "@/target"},
             LiveFixture::kSmall,
             "vestro: snapshot DIR \"@/target\" is not empty; a snapshot goes to a new or empty "
             "directory\n"},
            {"a file",
             [](const SnapshotWriter& s) {
                 return s.write({{"target", "mine\n"}});
             },
             {"--device", kDevice, "snapshot", "@/target"},
             LiveFixture::kSmall,
             "vestro: snapshot DIR \"@/target\" is not a directory; a snapshot goes to a new or "
             "empty directory\n"},
            {"the directory itself",
             none,
             {"--device", kDevice, "snapshot", "@/."},
             LiveFixture::kSmall,
             "vestro: snapshot DIR \"@/.\" names no directory of its own; a snapshot goes to a new "
             "or empty directory\n"},
            {"a parent that is not there",
             none,
             {"--device", kDevice, "snapshot", "@/no/target"},
             LiveFixture::kSmall,
             "vestro: snapshot DIR \"@/no/target\": @/no: No such file or directory\n"},
            {"a hostile source",
             [](const SnapshotWriter& s) {
                 return s.copy(kDevice, "source") &&
                        symlink("/etc/passwd", s.path("source/data/system/users/30.xml").c_str()) ==
                                0;
             },
             {"--device", "@/source", "snapshot", "@/target"},
             LiveFixture::kSmall,
             "vestro: @/source/data/system/users/30.xml: is a symbolic link; a snapshot holds "
             "only directories and regular files\n"},
            {"a live users directory of more entries than a snapshot may hold",
             none,
             {"snapshot", "@/target"},
             LiveFixture::kTooManyEntries,
             "vestro: /data/system/users holds more than 10000 entries to write, the most a "
             "snapshot's tree may hold; nothing written\n"},
            {"a live record file larger than a snapshot's file may be",
             none,
             {"snapshot", "@/target"},
             LiveFixture::kTooLargeFile,
             "vestro: /data/system/users/20.xml: is larger than 4 MiB, the most a snapshot's file "
             "may hold; nothing written\n"},
    };
    for (const Case& c : cases) {
        SnapshotWriter scratch;
        ASSERT_TRUE(c.setUp(scratch)) << c.name;
        auto fill = [&scratch](std::string text) {
            for (size_t at; (at = text.find('@')) != std::string::npos;) {
                text.replace(at, 1, scratch.dir());
            }
            return text;
        };
        Args args;
        for (const std::string& arg : c.args) args.push_back(fill(arg));
        const auto before = entries(scratch.dir());
        liveFixture = c.fixture;
        const ToolRun run = args[0] == "snapshot" ? runTool(live(args)) : runTool(args);
        if (run.status == 125) GTEST_SKIP() << "no fresh root: " << run.err;
        EXPECT_EQ(2, run.status) << c.name;
        EXPECT_EQ("", run.out) << c.name;
        EXPECT_EQ(fill(c.err), run.err) << c.name;
        EXPECT_EQ(before, entries(scratch.dir())) << c.name;
        if (fs::exists(scratch.path("target/keep"))) {
            EXPECT_EQ("mine\n", readFile(scratch.path("target/keep"))) << c.name;
        }
    }
}

// An empty directory takes the snapshot, and keeps its owner and mode; one beyond it is refused
// as given.
TEST_F(SnapshotTest, AnEmptyDirectoryTakesTheSnapshot) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the directory another owner needs root";
    SnapshotWriter scratch;
    ASSERT_TRUE(scratch.makeDirs({"empty"}));
    ASSERT_EQ(0, chown(scratch.path("empty").c_str(), 1234, 1234));
    ASSERT_EQ(0, chmod(scratch.path("empty").c_str(), 0700));
    const ToolRun run = runTool({"--device", kDevice, "snapshot", scratch.path("empty/")});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(fs::exists(scratch.path("empty/data/system/users/10.xml")));
    struct stat st = {};
    EXPECT_EQ(0, stat(scratch.path("empty").c_str(), &st));
    EXPECT_EQ(1234u, st.st_uid);
    EXPECT_EQ(1234u, st.st_gid);
    EXPECT_EQ(0700u, st.st_mode & 07777);
    EXPECT_EQ(std::set<std::string>{"empty"}, [&scratch] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.dir())) {
            names.insert(entry.path().filename());
        }
        return names;
    }());
}

// In the tool's child, before it runs: a process that acts (atOnce, given the temporary
// directory's path) as soon as the tool's snapshot's temporary directory appears in the scratch
// directory, then goes.
std::string interruptedIn;
void (*atOnce)(const std::string& temporary) = nullptr;

void watchForTheTemporary() {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, interruptedIn.c_str(), IN_CREATE) < 0) _exit(125);
    if (fork() != 0) {
        close(watch);
        return;
    }
    pollfd ready = {watch, POLLIN, 0};
    char events[4096];
    while (poll(&ready, 1, 10000) == 1 && read(watch, events, sizeof(events)) > 0) {
        const auto* event = reinterpret_cast<const inotify_event*>(events);
        if (event->len > 0 && event->name[0] == '.') {
            atOnce(interruptedIn + "/" + event->name);
            break;
        }
    }
    _exit(0);
}

// The signal that the watcher ends the tool with.
int interruptWith = SIGTERM;

void interruptOnceWriting() {
    showLiveView();
    // The tool's PID is in the name (".target.partial-PID-N"): the child's own is its starter's,
    // which passes on only some signals.
    atOnce = [](const std::string& temporary) {
        const size_t end = temporary.rfind('-');
        const size_t start = temporary.rfind('-', end - 1) + 1;
        kill(std::stoi(temporary.substr(start, end - start)), interruptWith);
    };
    watchForTheTemporary();
}

// A snapshot interrupted while it is being written leaves nothing behind.
TEST_F(SnapshotTest, AnInterruptedSnapshotLeavesNothing) {
    SnapshotWriter scratch;
    interruptedIn = scratch.dir();
    liveFixture = LiveFixture::kManyFiles;
    const ToolRun run = runTool(
            Start{.args = {"snapshot", scratch.path("target")}, .prepare = interruptOnceWriting});
    if (run.status == 125) GTEST_SKIP() << "no fresh root: " << run.err;
    EXPECT_EQ(128 + SIGTERM, run.status) << run.err;
    EXPECT_TRUE(entries(scratch.dir()).empty());
}

// How the tool's child ends the run, before it runs: with signal once the writing is under way
// (ignored from the start, where ignoredAtStart), or by a limit on the size of a file.
struct Ending {
    int signal = 0;
    bool ignoredAtStart = false;
    rlim_t fileSize = 0;
} ending;

void endOnceWriting() {
    const rlimit noCore = {0, 0};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(125);
    if (ending.ignoredAtStart) signal(ending.signal, SIG_IGN);
    if (ending.signal != 0) {
        interruptWith = ending.signal;
        interruptOnceWriting();
    } else {
        showLiveView();
    }
    const rlimit fileSize = {ending.fileSize, ending.fileSize};
    if (ending.fileSize != 0 && setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(125);
}

// Every way that a run can end, but KILL, leaves nothing: a signal whose default ends the process
// ends it so once what it wrote is gone, and one ignored when the run started stays ignored; a
// file past the file size limit fails to be written, and the run says so.
TEST_F(SnapshotTest, EveryWayARunEndsLeavesNothing) {
    struct Case {
        std::string name;
        Ending ending;
        int status;
        std::string err;  // "@" stands for the scratch directory
    };
    std::vector<Case> cases;
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1,   SIGUSR2,
                                SIGALRM, SIGPIPE, SIGXCPU,   SIGVTALRM, SIGPROF,
                                SIGPOLL, SIGPWR,  SIGSTKFLT, SIGRTMIN,  SIGRTMIN + 1};
    // The emulator keeps the last real-time signals of the host for itself.
    if (!underEmulator()) signals.push_back(SIGRTMAX);
    for (int signal : signals) cases.push_back({strsignal(signal), {signal}, 128 + signal, ""});
    cases.push_back({"SIGHUP ignored from the start", {SIGHUP, true}, 0, ""});
    // As `ulimit -f 1` sets it: the live mount table is larger, the error line smaller.
    cases.push_back({"a file size limit of 1024 bytes",
                     {0, false, 1024},
                     2,
                     "vestro: write @/target/proc/mounts: File too large; nothing written\n"});
    liveFixture = LiveFixture::kManyFiles;
    for (const Case& c : cases) {
        SnapshotWriter scratch;
        interruptedIn = scratch.dir();
        ending = c.ending;
        const ToolRun run = runTool(
                Start{.args = {"snapshot", scratch.path("target")}, .prepare = endOnceWriting});
        if (run.status == 125) GTEST_SKIP() << "no fresh root: " << run.err;
        EXPECT_EQ(c.status, run.status) << c.name << ": " << run.err;
        EXPECT_EQ(std::regex_replace(c.err, std::regex("@"), scratch.dir()), run.err) << c.name;
        if (c.status == 0) {
            EXPECT_TRUE(fs::exists(scratch.path("target/data/system/users/10/10.xml"))) << c.name;
        } else {
            EXPECT_TRUE(entries(scratch.dir()).empty()) << c.name;
        }
    }
}

// The race that whoever owns DIR's parent may run: the moment the temporary directory appears, it
// (or a level inside it, once the writing is below it) is moved to "stash" and a link to a
// directory outside DIR put in its place.
std::string swapLevel;
std::string swapTo;

void swapOnceWriting() {
    showLiveView();
    atOnce = [](const std::string& temporary) {
        const std::string swapped = swapLevel.empty() ? temporary : temporary + "/" + swapLevel;
        const std::string below = swapLevel == "data" ? swapped + "/system/users" : swapped;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat st;
        while (lstat(below.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline) {
        }
        // One exchange, as an attacker would make it: the name is never missing, so the writer
        // sees the link whenever it looks again, even while it removes what it made. Where the
        // swap fails, the run is written, and the test fails for it.
        const std::string stash = interruptedIn + "/stash";
        if (symlink(swapTo.c_str(), stash.c_str()) != 0) _exit(1);
        renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, stash.c_str(), RENAME_EXCHANGE);
    };
    watchForTheTemporary();
}

// Whatever is swapped in while the snapshot is written, nothing outside DIR is written or changes
// its mode; the run fails in one line, and what it wrote goes.
TEST_F(SnapshotTest, ASwappedDirectoryTakesNothingOutsideDir) {
    liveFixture = LiveFixture::kManyFiles;
    for (const std::string level : {"", "data", "proc"}) {
        SnapshotWriter scratch;
        ASSERT_TRUE(scratch.write({{"outside/keep", "mine\n"}}));
        ASSERT_TRUE(scratch.makeDirs({"outside/data/system/users", "outside/proc"}));
        for (const char* dir : {"outside", "outside/data", "outside/data/system", "outside/proc"}) {
            ASSERT_EQ(0, chmod(scratch.path(dir).c_str(), 0700));
        }
        const auto outside = entries(scratch.path("outside"));
        interruptedIn = scratch.dir();
        swapLevel = level;
        swapTo = level.empty() ? scratch.path("outside") : scratch.path("outside/" + level);
        const ToolRun run = runTool(
                Start{.args = {"snapshot", scratch.path("target")}, .prepare = swapOnceWriting});
        if (run.status == 125) GTEST_SKIP() << "no fresh root: " << run.err;
        EXPECT_EQ(2, run.status) << level << ": " << run.err;
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << level << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find("changed while it was being written"))
                << level << ": " << run.err;
        EXPECT_EQ(outside, entries(scratch.path("outside"))) << level;
        struct stat st;
        EXPECT_EQ(0700u, stat(scratch.path("outside").c_str(), &st) == 0 ? st.st_mode & 07777 : 0)
                << level;
        // What the run made was moved to the stash: it emptied it there.
        EXPECT_TRUE(fs::is_directory(scratch.path("stash"))) << level;
        EXPECT_TRUE(entries(scratch.path("stash")).empty()) << level;
        for (const auto& entry : fs::directory_iterator(scratch.dir())) {
            const std::string name = entry.path().filename();
            EXPECT_TRUE(
                    name == "outside" || name == "stash" ||
                    (level.empty() && entry.is_symlink() && name.starts_with(".target.partial-")))
                    << level << ": " << name;
        }
    }
}

// A partial snapshot left by an earlier run into the same DIR (as one killed leaves it) is named,
// and removed where it is a directory of the caller's whose process is gone.
TEST_F(SnapshotTest, AStalePartialGoesWhereItsRunIsGone) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a partial another owner needs root";
    // DIR's name, and the start of its temporary names (which keep 200 bytes of it).
    const std::pair<std::string, std::string> targets[] = {
            {"target", ".target.partial-"},
            {std::string(255, 'n'), "." + std::string(200, 'n') + ".partial-"},
    };
    liveFixture = LiveFixture::kManyFiles;
    for (const auto& [target, prefix] : targets) {
        SnapshotWriter scratch;
        interruptedIn = scratch.dir();
        ending = {SIGKILL};
        const ToolRun killed = runTool(
                Start{.args = {"snapshot", scratch.path(target)}, .prepare = endOnceWriting});
        if (killed.status == 125) GTEST_SKIP() << "no fresh root: " << killed.err;
        ASSERT_EQ(128 + SIGKILL, killed.status) << killed.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(scratch.dir())) {
            left.push_back(entry.path().filename());
        }
        ASSERT_EQ(1u, left.size());
        const std::string killedPartial = left[0];
        ASSERT_TRUE(killedPartial.starts_with(prefix)) << killedPartial;
        const std::string killedPid =
                killedPartial.substr(prefix.size(), killedPartial.rfind('-') - prefix.size());

        const pid_t child = fork();
        if (child == 0) _exit(0);
        ASSERT_EQ(child, waitpid(child, nullptr, 0));
        const std::string gone = prefix + std::to_string(child);
        const std::string alive = prefix + std::to_string(getpid());
        ASSERT_TRUE(scratch.write({{gone + "-0/properties", ""}, {gone + "-1/properties", ""}}));
        ASSERT_TRUE(scratch.makeDirs({alive + "-0"}));
        ASSERT_EQ(0, chown(scratch.path(gone + "-1").c_str(), 1234, 1234));

        const ToolRun run = runTool({"--device", kDevice, "snapshot", scratch.path(target)});
        EXPECT_EQ(0, run.status) << run.err;
        // Each found, by the end of its name (a long one is cut as messages cut it), with what
        // became of it.
        const auto found = [](const std::string& name, const std::string& what) {
            return name.substr(name.find(".partial-")) +
                   ": a partial snapshot of an earlier run; " + what;
        };
        const std::set<std::string> expected = {
                found(killedPartial, "removed, as its process " + killedPid + " is gone"),
                found(gone + "-0", "removed, as its process " + std::to_string(child) + " is gone"),
                found(gone + "-1", "left, as it is not the caller's"),
                found(alive + "-0",
                      "left, as its process " + std::to_string(getpid()) + " may still be running"),
        };
        std::set<std::string> lines;
        std::istringstream err(run.err);
        for (std::string text; std::getline(err, text);) {
            EXPECT_TRUE(text.starts_with("vestro: " + scratch.dir() + "/.")) << text;
            lines.insert(text.substr(std::min(text.find(".partial-"), text.size())));
        }
        EXPECT_EQ(expected, lines) << target.size() << " bytes";
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.dir())) {
            names.insert(entry.path().filename());
        }
        EXPECT_EQ((std::set<std::string>{target, gone + "-1", alive + "-0"}), names);
    }
}

// A DIR whose name takes up to the most a name may take, or whose path is longer than PATH_MAX,
// takes the snapshot.
TEST_F(SnapshotTest, ALongNameOrPathTakesTheSnapshot) {
    struct Case {
        const char* name;
        size_t nameLength;
        int depth;  // directories of 250 bytes' names above DIR, below the scratch directory
    };
    const Case cases[] = {
            {"a name of 240 bytes", 240, 0},
            {"a name of 255 bytes", 255, 0},
            {"a path longer than PATH_MAX", 6, PATH_MAX / 251 + 1},
    };
    for (const Case& c : cases) {
        SnapshotWriter scratch;
        const std::string level(250, 'd');
        std::vector<android::base::unique_fd> levels;
        levels.emplace_back(open(scratch.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string path = scratch.dir();
        for (int i = 0; i < c.depth; ++i) {
            ASSERT_EQ(0, mkdirat(levels.back().get(), level.c_str(), 0755)) << c.name;
            levels.emplace_back(
                    openat(levels.back().get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            path += "/" + level;
        }
        const std::string name(c.nameLength, 'n');
        const ToolRun run = runTool({"--device", kDevice, "snapshot", path + "/" + name});
        EXPECT_EQ(0, run.status) << c.name << ": " << run.err;
        EXPECT_EQ("", run.err) << c.name;
        struct stat st;
        EXPECT_EQ(0, fstatat(levels.back().get(), (name + "/properties").c_str(), &st, 0))
                << c.name;
        // The snapshot is moved out of the long path, which then goes a level at a time.
        if (renameat(levels.back().get(), name.c_str(), levels.front().get(), "moved") != 0) {
            ADD_FAILURE() << c.name << ": no snapshot at " << name;
        }
        for (size_t i = levels.size() - 1; i > 0; --i) {
            EXPECT_EQ(0, unlinkat(levels[i - 1].get(), level.c_str(), AT_REMOVEDIR)) << c.name;
        }
    }
}

// Where every open fails from some point of the run on (the system's file table is full, say), the
// run fails in one line and what it made goes, though nothing more can be opened: at each point,
// from the first open to the last.
std::string failOpensFrom;

void failOpensFromThere() {
    const std::string shim = VESTRO_OPEN_FAILURE_SHIM;
    if (std::string_view(VESTRO_EMULATOR).empty()) {
        setenv("LD_PRELOAD", shim.c_str(), 1);
        setenv("VESTRO_FAIL_OPENS_FROM", failOpensFrom.c_str(), 1);
    } else {
        // The emulator's own opens are not the tool's.
        const std::string guest = "LD_PRELOAD=" + shim + ",VESTRO_FAIL_OPENS_FROM=" + failOpensFrom;
        setenv("QEMU_SET_ENV", guest.c_str(), 1);
    }
}

TEST_F(SnapshotTest, AnOpenThatFailsFromAnyPointOnLeavesNothing) {
    SnapshotWriter scratch;
    int from = 1;
    for (;; ++from) {
        ASSERT_LT(from, 1000) << "no run written";
        failOpensFrom = std::to_string(from);
        const ToolRun run =
                runTool(Start{.args = {"--device", kDevice, "snapshot", scratch.path("target")},
                              .prepare = failOpensFromThere});
        if (run.status == 0) break;
        EXPECT_EQ(2, run.status) << from << ": " << run.err;
        EXPECT_EQ("", run.out) << from;
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << from << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find("Too many open files in system"))
                << from << ": " << run.err;
        EXPECT_TRUE(entries(scratch.dir()).empty()) << from << ": " << run.err;
    }
    // The failures reached the tool, which its starter runs: the first open failed, and many
    // more than the partial directory's own came before the run could be written.
    EXPECT_GT(from, 20);
    EXPECT_TRUE(fs::exists(scratch.path("target/properties")));
}

class DiffTest : public NeedsNamespaceTest {};

using Change = std::tuple<std::string, std::string, std::string>;  // change, user, what

// The changes that diff --json lists: change, user and what of each.
std::vector<Change> changesOf(const std::string& json) {
    std::vector<Change> changes;
    const std::regex change(
            "\\{\"snapshot\": (?:null|\"[^\"]*\"), \"change\": \"([a-z-]+)\", \"user\": "
            "(null|-?[0-9]+), \"what\": (null|\"[^\"]*\")");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), change);
         it != std::sregex_iterator(); ++it) {
        changes.emplace_back((*it)[1], (*it)[2], (*it)[3]);
    }
    return changes;
}

// The findings of check --json, by user and check.
std::set<std::pair<std::string, std::string>> findingsOf(const std::string& device) {
    const std::string json = runTool({"--device", device, "check", "--json"}).out;
    std::set<std::pair<std::string, std::string>> findings;
    const std::regex finding(
            "\"snapshot\": \"[^\"]*\", \"check\": \"([a-z-]+)\", \"severity\": \"[a-z]+\", "
            "\"user\": "
            "(null|-?[0-9]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), finding);
         it != std::sregex_iterator(); ++it) {
        findings.emplace((*it)[2], (*it)[1]);
    }
    return findings;
}

// The example devices differ in the users that their files say, and in check's findings.
TEST_F(DiffTest, TheExampleDevicesDifferInTheirUsersAndFindings) {
    const ToolRun run = runTool({"diff", "--json", kDevice, kInconsistent});
    EXPECT_EQ(1, run.status) << run.err;
    EXPECT_EQ("", run.err);
    std::vector<Change> users;
    std::set<std::pair<std::string, std::string>> appeared, went;
    for (const auto& [change, user, what] : changesOf(run.out)) {
        if (change == "finding-appeared")
            appeared.emplace(user, what.substr(1, what.size() - 2));
        else if (change == "finding-went")
            went.emplace(user, what.substr(1, what.size() - 2));
        else
            users.emplace_back(change, user, what);
    }
    const std::vector<Change> expected = {
            {"compared", "null", "null"},
            {"user-changed", "10", "\"attributes\""},
            {"user-changed", "12", "\"superLocked\""},
            {"user-added", "14", "null"},
            {"user-added", "15", "null"},
            {"user-added", "22", "null"},
            {"user-removed", "95", "null"},
            {"user-added", "96", "null"},
            {"user-added", "160", "null"},
    };
    EXPECT_EQ(expected, users) << run.out;

    // The findings, as check gives them on each device.
    const auto inA = findingsOf(kDevice);
    const auto inB = findingsOf(kInconsistent);
    std::set<std::pair<std::string, std::string>> onlyA, onlyB;
    std::set_difference(inA.begin(), inA.end(), inB.begin(), inB.end(),
                        std::inserter(onlyA, onlyA.end()));
    std::set_difference(inB.begin(), inB.end(), inA.begin(), inA.end(),
                        std::inserter(onlyB, onlyB.end()));
    EXPECT_EQ(onlyA, went);
    EXPECT_EQ(onlyB, appeared);
    EXPECT_FALSE(appeared.empty());

    // Each answer with both values, as users gives them.
    EXPECT_NE(std::string::npos,
              run.out.find("{\"snapshot\": null, \"change\": \"user-changed\", \"user\": 10, "
                           "\"what\": \"attributes\", \"a\": 386, \"b\": 128}"))
            << run.out;
    const ToolRun table = runTool({"diff", kDevice, kInconsistent});
    EXPECT_EQ(1, table.status);
    // The columns as wide as the widest change, ID and key or check can be.
    EXPECT_TRUE(
            table.out.starts_with("CHANGE            USER         WHAT                      "
                                  "A -> B\n"))
            << table.out;
    EXPECT_NE(std::string::npos,
              table.out.find("\nuser-changed      10           attributes                "
                             "0x00000182 -> 0x00000080\n"))
            << table.out;
    // One line a change, and a heading.
    EXPECT_EQ(changesOf(run.out).size() + 1,
              static_cast<size_t>(std::count(table.out.begin(), table.out.end(), '\n')));

    // The other way round, what was added is removed and the values change places.
    const ToolRun back = runTool({"diff", "--json", kInconsistent, kDevice});
    EXPECT_EQ(1, back.status);
    EXPECT_NE(std::string::npos,
              back.out.find("{\"snapshot\": null, \"change\": \"user-removed\", \"user\": 14,"));
    EXPECT_NE(std::string::npos,
              back.out.find("{\"snapshot\": null, \"change\": \"user-added\", \"user\": 95,"));
    EXPECT_NE(std::string::npos,
              back.out.find("\"what\": \"attributes\", \"a\": 128, \"b\": 386}"));
}

// A user added or removed shows its flags, attributes and kinds, on the side that has it.
TEST_F(DiffTest, AnAddedOrRemovedUserShowsItsFlagsAttributesAndKinds) {
    struct Case {
        Args args;
        std::string row;  // a whole line of the output
    };
    for (const Case& c : {
                 Case{{"diff", "--json", kLegacy, kDevice},
                      "  {\"snapshot\": null, \"change\": \"user-added\", \"user\": 13, \"what\": "
                      "null, \"a\": null, \"b\": {\"flags\": 4144, \"attributes\": 268435584, "
                      "\"kinds\": [\"persona\", \"premium-container\"]}},"},
                 Case{{"diff", "--json", kLegacy, kDevice},
                      "  {\"snapshot\": null, \"change\": \"user-removed\", \"user\": 100, "
                      "\"what\": null, \"a\": {\"flags\": 48, \"attributes\": 128, \"kinds\": "
                      "[\"persona\"]}, \"b\": null},"},
                 Case{{"diff", "--json", kDevice, kInconsistent},
                      "  {\"snapshot\": null, \"change\": \"user-added\", \"user\": 14, \"what\": "
                      "null, \"a\": null, \"b\": {\"flags\": 4112, \"attributes\": 0, \"kinds\": "
                      "[]}},"},
                 Case{{"diff", kLegacy, kDevice},
                      "user-added        13           -                         flags 0x00001030 "
                      "attributes 0x10000080 kinds persona,premium-container"},
                 Case{{"diff", kLegacy, kDevice},
                      "user-removed      100          -                         flags 0x00000030 "
                      "attributes 0x00000080 kinds persona"},
                 Case{{"diff", kDevice, kInconsistent},
                      "user-added        14           -                         flags 0x00001010 "
                      "attributes 0x00000000 kinds -"},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(1, run.status) << describe(c.args) << ": " << run.err;
        EXPECT_NE(std::string::npos, run.out.find("\n" + c.row + "\n"))
                << describe(c.args) << ": " << run.out;
    }
}

// Before the first change comes one row that names A and B, each with its build fingerprint (none
// where its properties give none), by the text rule; it comes once.
TEST_F(DiffTest, TheComparedRowNamesBothWithTheirFingerprints) {
    SnapshotWriter scratch;
    ASSERT_TRUE(scratch.writeSmallDevice("a"));
    ASSERT_TRUE(scratch.writeSmallDevice("b\tside"));
    ASSERT_TRUE(scratch.write(
            {{"a/properties", "ro.crypto.type=file\nro.build.fingerprint=v/b/b:11/R\033[1:user\n"},
             {"b\tside/data/system/users/11.xml", "<user flags=\"16\" />\n"},
             {"b\tside/data/system/users/12.xml", "<user flags=\"16\" />\n"}}));
    const std::string a = scratch.path("a");
    const std::string b = scratch.path("b\tside");
    const std::string bShown = scratch.path("b\\tside");
    const std::string heading = "CHANGE            USER         WHAT                      A -> B\n";
    const std::string cells = "compared          -            -                         ";
    struct Case {
        Args args;
        std::string start;
    };
    for (const Case& c : {
                 Case{{"diff", a, b},
                      heading + cells + a + " (v/b/b:11/R\\033[1:user) -> " + bShown + " (-)\n"},
                 Case{{"diff", b, a},
                      heading + cells + bShown + " (-) -> " + a + " (v/b/b:11/R\\033[1:user)\n"},
                 Case{{"diff", "--json", a, b},
                      "[\n  {\"snapshot\": null, \"change\": \"compared\", \"user\": null, "
                      "\"what\": "
                      "null, \"a\": {\"dir\": \"" +
                              a +
                              "\", \"fingerprint\": \"v/b/b:11/R\\u001b[1:user\"}, \"b\": "
                              "{\"dir\": \"" +
                              scratch.path("b\\u0009side") + "\", \"fingerprint\": null}},\n"},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(1, run.status) << describe(c.args) << ": " << run.err;
        EXPECT_TRUE(run.out.starts_with(c.start)) << describe(c.args) << ": " << run.out;
        EXPECT_EQ(run.out.find("compared"), run.out.rfind("compared")) << describe(c.args);
    }
}

// A device against itself differs in nothing: the status is 0, and the table shows nothing, the
// JSON an empty array.
TEST_F(DiffTest, ADeviceAgainstItselfGivesNothing) {
    for (const std::string& device : {kDevice, kLegacy, kInconsistent}) {
        for (const auto& [args, out] :
             {std::pair{Args{"diff", device, device}, ""},
              std::pair{Args{"diff", "--json", device, device}, "[]\n"}}) {
            const ToolRun run = runTool(args);
            EXPECT_EQ(0, run.status) << describe(args);
            EXPECT_EQ(out, run.out) << describe(args);
            EXPECT_EQ("", run.err) << describe(args);
        }
    }
}

// A snapshot that cannot be read, on either side, is refused in one line that names it, with
// status 2, and nothing is compared.
TEST_F(DiffTest, AHostileSnapshotIsRefusedInOneLine) {
    SnapshotWriter scratch;
    ASSERT_TRUE(scratch.copy(kDevice, "hostile"));
    ASSERT_EQ(0, symlink("/etc/shadow", scratch.path("hostile/data/system/users/30.xml").c_str()));
    ASSERT_TRUE(scratch.copy(kDevice, "fifo"));
    ASSERT_EQ(0, mkfifo(scratch.path("fifo/properties.new").c_str(), 0644));
    ASSERT_EQ(0, rename(scratch.path("fifo/properties.new").c_str(),
                        scratch.path("fifo/data/system/users/31.xml").c_str()));
    const std::string link = scratch.path("hostile/data/system/users/30.xml");
    const std::string fifo = scratch.path("fifo/data/system/users/31.xml");
    struct Case {
        Args args;
        std::string err;
    };
    for (const Case& c : {
                 Case{{"diff", scratch.path("hostile"), kDevice},
                      "vestro: " + link +
                              ": is a symbolic link; a snapshot holds only directories and "
                              "regular files\n"},
                 Case{{"diff", "--json", kDevice, scratch.path("hostile")},
                      "vestro: " + link +
                              ": is a symbolic link; a snapshot holds only directories and "
                              "regular files\n"},
                 Case{{"diff", kDevice, scratch.path("fifo")},
                      "vestro: " + fifo +
                              ": is a FIFO; a snapshot holds only directories and regular "
                              "files\n"},
                 Case{{"diff", kDevice, scratch.path("none")},
                      "vestro: diff \"" + scratch.path("none") + "\": No such file or directory\n"},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(2, run.status) << describe(c.args);
        EXPECT_EQ("", run.out) << describe(c.args);
        EXPECT_EQ(c.err, run.err) << describe(c.args);
        EXPECT_FALSE(run.hung) << describe(c.args);
        EXPECT_FALSE(run.processLeft) << describe(c.args);
    }
}

// Findings are counted, not only told apart: one listed twice on one side and once on the other
// went or appeared once.
TEST_F(DiffTest, EachFindingIsCounted) {
    const std::string once = "tmpfs /mnt/user/30/x tmpfs rw 0 0\n";
    const std::string twice = once + once;
    const std::string finding =
            "30           storage-of-missing-user   error: mount point \"/mnt/user/30/x\" is "
            "storage of user 30, who has neither a record file nor an entry in the userinfo "
            "property\n";
    const std::string heading = "CHANGE            USER         WHAT                      A -> B\n";
    struct Case {
        const char* name;
        std::string a;  // the mount tables
        std::string b;
        int status;
        std::string out;  // after the heading and the compared row
    };
    for (const Case& c : {
                 Case{"twice, then once", twice, once, 1, "finding-went      " + finding},
                 Case{"once, then twice", once, twice, 1, "finding-appeared  " + finding},
                 Case{"twice on both sides", twice, twice, 0, ""},
         }) {
        SnapshotWriter scratch;
        for (const auto& [side, mounts] : {std::pair{"a", c.a}, std::pair{"b", c.b}}) {
            ASSERT_TRUE(scratch.write({{std::string(side) + "/data/system/users/0.xml",
                                        "<user id=\"0\" flags=\"19\" />\n"},
                                       {std::string(side) + "/properties", ""},
                                       {std::string(side) + "/proc/mounts", mounts}}))
                    << c.name;
        }
        const ToolRun run = runTool({"diff", scratch.path("a"), scratch.path("b")});
        const std::string compared = "compared          -            -                         " +
                                     scratch.path("a") + " (-) -> " + scratch.path("b") + " (-)\n";
        EXPECT_EQ(c.status, run.status) << c.name;
        EXPECT_EQ(c.out.empty() ? "" : heading + compared + c.out, run.out) << c.name;
        EXPECT_EQ("", run.err) << c.name;
    }
}

// Each run, its standard output a full disk, ends with trouble's status, said once, and leaves
// no process behind.
void expectOutputErrorIsTrouble(const std::vector<Args>& runs) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const Args& args : runs) {
        const ToolRun run = runTool(args, nullptr, full);
        EXPECT_EQ(2, run.status) << describe(args);
        EXPECT_EQ("vestro: cannot write standard output: No space left on device\n", run.err)
                << describe(args);
        EXPECT_FALSE(run.processLeft) << describe(args);
    }
    close(full);
}

// Two directories of snapshots, before and after: dev10 and dev9 gain users, same does not
// change, gone is in before only and new in after only; a partial snapshot and a file beside them
// are no snapshots.
class FleetDiffTest : public NeedsNamespaceTest {
protected:
    void SetUp() override {
        NeedsNamespaceTest::SetUp();
        if (IsSkipped()) return;
        for (const char* name :
             {"before/dev10", "before/dev9", "before/same", "before/gone", "after/dev10",
              "after/dev9", "after/same", "after/new", "before/.same.partial-1-0"}) {
            ASSERT_TRUE(scratch_.writeSmallDevice(name)) << name;
        }
        const std::string added = "<user flags=\"16\" />\n";
        ASSERT_TRUE(scratch_.write({{"after/dev10/data/system/users/11.xml", added},
                                    {"after/dev9/data/system/users/11.xml", added},
                                    {"after/dev9/data/system/users/12.xml", added},
                                    {"after/notes", "not a snapshot\n"}}));
    }

    std::string path(const std::string& relative) const { return scratch_.path(relative); }

private:
    SnapshotWriter scratch_;
};

// Under -r, -o picks the columns after the entry's, which is always first; -n drops the heading,
// in the table of changes and in the summary's.
TEST_F(FleetDiffTest, TheTableOptionsPickTheColumnsAfterTheEntry) {
    const std::string before = path("before");
    const std::string after = path("after");
    struct Case {
        Args options;
        std::string table;
    };
    for (const Case& c : {
                 Case{{"-o", "user,change"},
                      "SNAPSHOT  USER         CHANGE\n"
                      "dev10     -            compared\n"
                      "dev10     11           user-added\n"
                      "dev9      -            compared\n"
                      "dev9      11           user-added\n"
                      "dev9      12           user-added\n"
                      "gone      -            snapshot-only-in-a\n"
                      "new       -            snapshot-only-in-b\n"},
                 Case{{"-n", "--output", "change"},
                      "dev10     compared\ndev10     user-added\ndev9      compared\n"
                      "dev9      user-added\ndev9      user-added\ngone      snapshot-only-in-a\n"
                      "new       snapshot-only-in-b\n"},
                 Case{{"--summary", "-n", "-o", "change,snapshots"},
                      "user-added          2\nsnapshot-only-in-a  1\nsnapshot-only-in-b  1\n"},
         }) {
        Args args = {"diff", "-r", before, after};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(1, run.status) << describe(args) << ": " << run.err;
        EXPECT_EQ("", run.err) << describe(args);
        EXPECT_EQ(c.table, run.out) << describe(args);
    }
    const ToolRun run = runTool({"diff", "-r", before, after, "-o", "snapshot,user"});
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(
            run.err.starts_with("vestro: diff has no column \"snapshot\" for -o: the SNAPSHOT "
                                "of many snapshots is always first\n"))
            << run.err;
}

// The snapshot and change of each record that diff --json lists.
std::vector<std::pair<std::string, std::string>> entryChangesOf(const std::string& json) {
    std::vector<std::pair<std::string, std::string>> changes;
    const std::regex change("\\{\"snapshot\": (null|\"[^\"]*\"), \"change\": \"([a-z-]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), change);
         it != std::sregex_iterator(); ++it) {
        changes.emplace_back((*it)[1], (*it)[2]);
    }
    return changes;
}

// diff -r pairs the snapshots by name, in name order, each change naming its entry; a snapshot in
// one side only is a change of its own; a pair without a change writes nothing.
TEST_F(FleetDiffTest, PairsTheSnapshotsByNameInNameOrder) {
    const std::string before = path("before");
    const std::string after = path("after");
    const std::string added =
            "user-added          %s           -                         flags "
            "0x00000010 attributes 0x00000000 kinds -\n";
    auto userAdded = [&added](const std::string& entry, const char* id) {
        std::string row = added;
        row.replace(row.find("%s"), 2, id);
        return entry + std::string(10 - entry.size(), ' ') + row;
    };
    auto compared = [&](const std::string& entry) {
        return entry + std::string(10 - entry.size(), ' ') +
               "compared            -            -                         " + before + "/" +
               entry + " (-) -> " + after + "/" + entry + " (-)\n";
    };
    const std::string table =
            "SNAPSHOT  CHANGE              USER         WHAT                      A -> B\n" +
            compared("dev10") + userAdded("dev10", "11") + compared("dev9") +
            userAdded("dev9", "11") + userAdded("dev9", "12") +
            "gone      snapshot-only-in-a  -            -                         " + before +
            "/gone\n" + "new       snapshot-only-in-b  -            -                         " +
            after + "/new\n";
    // Whatever the pairs at a time, the same order.
    for (const Args& args :
         {Args{"diff", "-r", before, after}, Args{"diff", "-r", "--jobs", "1", before, after},
          Args{"diff", "-r", "--jobs=3", before, after}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(1, run.status) << describe(args) << ": " << run.err;
        EXPECT_EQ("", run.err) << describe(args);
        EXPECT_EQ(table, run.out) << describe(args);
    }

    const ToolRun json = runTool({"diff", "--recursive", "--json", before, after});
    EXPECT_EQ(1, json.status) << json.err;
    const std::vector<std::pair<std::string, std::string>> expected = {
            {"\"dev10\"", "compared"},         {"\"dev10\"", "user-added"},
            {"\"dev9\"", "compared"},          {"\"dev9\"", "user-added"},
            {"\"dev9\"", "user-added"},        {"\"gone\"", "snapshot-only-in-a"},
            {"\"new\"", "snapshot-only-in-b"},
    };
    EXPECT_EQ(expected, entryChangesOf(json.out)) << json.out;
    EXPECT_NE(
            std::string::npos,
            json.out.find("{\"snapshot\": \"gone\", \"change\": \"snapshot-only-in-a\", \"user\": "
                          "null, \"what\": null, \"a\": {\"dir\": \"" +
                          before + "/gone\"}, \"b\": null}"))
            << json.out;
    EXPECT_TRUE(json.out.ends_with("\"b\": {\"dir\": \"" + after + "/new\"}}\n]\n")) << json.out;

    // Against itself, nothing; against an empty directory, every snapshot in one side only.
    ASSERT_EQ(0, mkdir(path("empty").c_str(), 0755));
    struct Case {
        Args args;
        int status;
        std::string out;
    };
    for (const Case& c : {
                 Case{{"diff", "-r", before, before}, 0, ""},
                 Case{{"diff", "-r", "--json", after, after}, 0, "[]\n"},
                 Case{{"diff", "-r", path("empty"), path("empty")}, 0, ""},
                 Case{{"diff", "-r", path("empty"), after},
                      1,
                      "SNAPSHOT  CHANGE              USER         WHAT                      A -> "
                      "B\n"
                      "dev10     snapshot-only-in-b  -            -                         " +
                              after + "/dev10\n" +
                              "dev9      snapshot-only-in-b  -            -                   "
                              "      " +
                              after + "/dev9\n" +
                              "new       snapshot-only-in-b  -            -                   "
                              "      " +
                              after + "/new\n" +
                              "same      snapshot-only-in-b  -            -                   "
                              "      " +
                              after + "/same\n"},
         }) {
        const ToolRun other = runTool(c.args);
        EXPECT_EQ(c.status, other.status) << describe(c.args) << ": " << other.err;
        EXPECT_EQ(c.out, other.out) << describe(c.args);
        EXPECT_EQ("", other.err) << describe(c.args);
    }
}

// A pair whose snapshot is refused is one row that names its entry and why, and one line on
// standard error; the other pairs are compared, and diff's status is that of trouble.
TEST_F(FleetDiffTest, ARefusedSnapshotIsARowOfItsOwnAndTheRestGoOn) {
    const std::string link = path("after/same/data/system/users/30.xml");
    ASSERT_EQ(0, symlink("/etc/shadow", link.c_str()));
    const std::string why =
            link + ": is a symbolic link; a snapshot holds only directories and regular files";
    const ToolRun table = runTool({"diff", "-r", path("before"), path("after")});
    EXPECT_EQ(2, table.status);
    EXPECT_EQ("vestro: " + why + "\n", table.err);
    // In its place in name order, the last.
    EXPECT_NE(std::string::npos, table.out.find("\ndev9      user-added")) << table.out;
    EXPECT_NE(std::string::npos, table.out.find("\nnew       snapshot-only-in-b")) << table.out;
    EXPECT_TRUE(table.out.ends_with("\nsame      error: " + why + "\n")) << table.out;

    const ToolRun json = runTool({"diff", "-r", "--json", path("before"), path("after")});
    EXPECT_EQ(2, json.status);
    EXPECT_EQ("vestro: " + why + "\n", json.err);
    EXPECT_TRUE(
            json.out.ends_with(",\n  {\"snapshot\": \"same\", \"error\": \"" + why + "\"}\n]\n"))
            << json.out;
}

// Changes that cannot be written are trouble, said once, whichever pair's they are.
TEST_F(FleetDiffTest, AnOutputErrorIsTrouble) {
    expectOutputErrorIsTrouble({{"diff", "-r", path("before"), path("after")},
                                {"diff", "-r", "--json", path("before"), path("after")},
                                {"diff", "-r", "--summary", path("before"), path("after")}});
}

// A side that is no directory is trouble, said in one line, and nothing is compared.
TEST_F(FleetDiffTest, ASideThatCannotBeListedIsTrouble) {
    const ToolRun run = runTool({"diff", "-r", path("before"), path("none")});
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("vestro: diff -r \"" + path("none") + "\": No such file or directory\n", run.err);
}

// --summary: a line for each kind of change found, with the number of changes and of pairs that
// have one, in the order of the list of changes; nothing where nothing differs.
TEST_F(FleetDiffTest, TheSummaryCountsEachKindOfChangeAndTheSnapshotsWithIt) {
    const std::string before = path("before");
    const std::string after = path("after");
    struct Case {
        Args args;
        int status;
        std::string out;
    };
    for (const Case& c : {
                 Case{{"diff", "-r", "--summary", before, after},
                      1,
                      "CHANGE              CHANGES  SNAPSHOTS\n"
                      "user-added          3        2\n"
                      "snapshot-only-in-a  1        1\n"
                      "snapshot-only-in-b  1        1\n"},
                 Case{{"diff", "-r", "--summary", "--json", before, after},
                      1,
                      "[\n"
                      "  {\"change\": \"user-added\", \"changes\": 3, \"snapshots\": 2},\n"
                      "  {\"change\": \"snapshot-only-in-a\", \"changes\": 1, \"snapshots\": 1},\n"
                      "  {\"change\": \"snapshot-only-in-b\", \"changes\": 1, \"snapshots\": 1}\n"
                      "]\n"},
                 Case{{"diff", "--summary", before + "/dev9", after + "/dev9"},
                      1,
                      "CHANGE      CHANGES  SNAPSHOTS\n"
                      "user-added  2        1\n"},
                 Case{{"diff", "-r", "--summary", before, before}, 0, ""},
                 Case{{"diff", "--summary", "--json", kDevice, kDevice}, 0, "[]\n"},
         }) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(c.status, run.status) << describe(c.args) << ": " << run.err;
        EXPECT_EQ(c.out, run.out) << describe(c.args);
        EXPECT_EQ("", run.err) << describe(c.args);
    }

    // On the example devices, the counts of the changes that diff lists.
    const ToolRun changes = runTool({"diff", "--json", kDevice, kInconsistent});
    std::map<std::string, int> counted;
    for (const auto& [entry, change] : entryChangesOf(changes.out)) {
        if (change != "compared") ++counted[change];
    }
    const ToolRun summary = runTool({"diff", "--summary", "--json", kDevice, kInconsistent});
    EXPECT_EQ(1, summary.status);
    std::map<std::string, int> summed;
    const std::regex row(
            "\\{\"change\": \"([a-z-]+)\", \"changes\": ([0-9]+), \"snapshots\": 1\\}");
    for (auto it = std::sregex_iterator(summary.out.begin(), summary.out.end(), row);
         it != std::sregex_iterator(); ++it) {
        summed[(*it)[1]] = std::stoi((*it)[2]);
    }
    EXPECT_EQ(counted, summed) << summary.out;
    EXPECT_EQ(5u, summed.size()) << summary.out;
}

// An answer that cannot be written is trouble, as for diff(1): status 2, not the 1 of a
// difference.
TEST_F(DiffTest, AnOutputErrorIsTrouble) {
    expectOutputErrorIsTrouble(
            {{"diff", kDevice, kInconsistent}, {"diff", "--json", kDevice, kInconsistent}});
}

// What the watcher of diff's second child does, the moment that child opens something in dir:
// with no signal given, kills it; otherwise stops it and sends diff that signal.
struct {
    std::string dir;
    int signal = 0;
} secondChild;

pid_t parentOf(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // After the name in parentheses: the state, then the parent.
    const size_t name = stat.rfind(')');
    return name == std::string::npos ? -1 : atoi(stat.c_str() + name + 4);
}

// In the tool's child, before it runs: a process of a process group of its own (the tool's holds
// only the tool's), which holds the second child at its first open in secondChild.dir (a
// fanotify permission event, so that it can do nothing more meanwhile), acts on it, then lets the
// open go on and ends.
void actOnTheSecondChild() {
    const int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (watch < 0 || fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD,
                                   AT_FDCWD, secondChild.dir.c_str()) != 0) {
        _exit(125);
    }
    if (fork() != 0) {
        close(watch);
        return;
    }
    setpgid(0, 0);
    pollfd ready = {watch, POLLIN, 0};
    alignas(fanotify_event_metadata) char events[4096];
    ssize_t size = 0;
    if (poll(&ready, 1, 10000) != 1 || (size = read(watch, events, sizeof(events))) <= 0) _exit(0);
    const auto* event = reinterpret_cast<const fanotify_event_metadata*>(events);
    const pid_t child = event->pid;
    if (secondChild.signal == 0) {
        kill(child, SIGKILL);
    } else {
        const pid_t diff = parentOf(child);
        kill(child, SIGSTOP);
        kill(diff, secondChild.signal);
        for (int i = 0; i < 10000 && kill(diff, 0) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (; FAN_EVENT_OK(event, size); event = FAN_EVENT_NEXT(event, size)) {
        const fanotify_response allow = {event->fd, FAN_ALLOW};
        if (write(watch, &allow, sizeof(allow)) < 0) break;
        close(event->fd);
    }
    _exit(0);
}

// A child that dies by a signal is said in one line that shows its snapshot's name by the TEXT
// rule: nothing in the name acts on a terminal.
TEST_F(DiffTest, AChildEndedByASignalIsSaidInOneLine) {
    SnapshotWriter scratch;
    const std::string name = "snap\033[31m\a";
    ASSERT_TRUE(scratch.copy(kDevice, name));
    secondChild = {scratch.path(name), 0};
    const ToolRun run = runTool(
            Start{.args = {"diff", kDevice, scratch.path(name)}, .prepare = actOnTheSecondChild});
    if (run.status == 125) GTEST_SKIP() << "no fanotify: " << run.err;
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("vestro: reading the snapshot " + scratch.dir() +
                      "/snap\\033[31m\\007 ended by Killed\n",
              run.err);
    EXPECT_FALSE(run.processLeft);
}

// A diff ended by TERM or HUP ends its children with it, even one that is stopped.
TEST_F(DiffTest, NoChildOutlivesDiff) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SnapshotWriter scratch;
        ASSERT_TRUE(scratch.copy(kDevice, "b"));
        secondChild = {scratch.path("b"), signal};
        const ToolRun run = runTool(Start{.args = {"diff", kDevice, scratch.path("b")},
                                          .prepare = actOnTheSecondChild});
        if (run.status == 125) GTEST_SKIP() << "no fanotify: " << run.err;
        EXPECT_EQ(128 + signal, run.status) << strsignal(signal) << ": " << run.err;
        EXPECT_EQ("", run.out) << strsignal(signal);
        EXPECT_FALSE(run.processLeft) << strsignal(signal);
        EXPECT_FALSE(run.hung) << strsignal(signal);
    }
}

}  // namespace
