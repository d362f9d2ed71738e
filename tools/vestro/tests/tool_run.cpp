// SPDX-License-Identifier: Apache-2.0
#include "tool_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string_view>
#include <thread>

#include "read_back.h"

extern char** environ;

namespace vestro::tool_run {
namespace {

constexpr uid_t kNobody = 65534;
constexpr std::string_view kEmulator = VESTRO_EMULATOR;
// The starter that gives a program a peak memory of its own (see fresh_peak.c), and the descriptor
// it writes that peak to; none under an emulator.
constexpr std::string_view kFreshPeak = VESTRO_FRESH_PEAK;
constexpr int kPeakFd = 3;

// The entries of the host's /, counted before the child is started.
rlim_t topLevelEntries() {
    static const rlim_t count = [] {
        rlim_t entries = 0;
        if (DIR* dir = opendir("/")) {
            while (readdir(dir) != nullptr) ++entries;
            closedir(dir);
        }
        return entries;
    }();
    return count;
}

// nobody may not search the directories of the build tree (a checkout under /root, say): the
// unprivileged runs start a copy of the tool and of the project's libraries, found through
// LD_LIBRARY_PATH (which the tool's RUNPATH gives way to), in a directory anyone may read.
class ToolCopy {
public:
    ToolCopy() {
        const char* tmp = getenv("TMPDIR");
        std::string name =
                std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vestro-tool-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) return;
        dir_ = name;
        chmod(dir_.c_str(), 0755);
        namespace fs = std::filesystem;
        std::error_code error;
        for (const char* file : {VESTRO_LIBRARY, VESTRO_HOST_PLATFORM}) {
            fs::copy_file(file, dir_ + "/" + fs::path(file).filename().string(), error);
        }
        fs::copy_file(VESTRO_LIBRARY, dir_ + "/" + VESTRO_LIBRARY_SONAME, error);
        fs::copy_file(VESTRO_TOOL, dir_ + "/vestro", error);
        if (!kFreshPeak.empty()) fs::copy_file(kFreshPeak, freshPeak(), error);
    }
    ~ToolCopy() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    const std::string& dir() const { return dir_; }
    std::string tool() const { return dir_ + "/vestro"; }
    std::string freshPeak() const { return dir_ + "/fresh_peak"; }

private:
    std::string dir_;
};

const ToolCopy& toolCopy() {
    static const ToolCopy copy;
    return copy;
}

// The command line: the tool's (its copy's, for nobody) or the program's, started through
// fresh_peak where there is no emulator.
Args commandOf(const Start& start) {
    Args command;
    if (start.program != nullptr) {
        command = start.args;
        command.insert(command.begin(), start.program);
    } else {
        command = toolCommand(start.args);
        if (start.unprivileged) command[kEmulator.empty() ? 0 : 1] = toolCopy().tool();
    }
    if (!kFreshPeak.empty()) {
        if (start.ownPeak) command.insert(command.begin(), "-o");
        command.insert(command.begin(),
                       start.unprivileged ? toolCopy().freshPeak() : std::string(kFreshPeak));
    }
    return command;
}

// A descriptor above kPeakFd, so that moving it there is never a move onto itself.
int aboveThePeakFd(int fd) {
    if (fd < 0 || fd > kPeakFd) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kPeakFd + 1);
    close(fd);
    return moved;
}

// As root with nothing to prepare, the tool is spawned without a copy of this process; a change of
// user, limit or namespace needs a fork to make it in.
pid_t spawn(const Start& start, const std::vector<char*>& argv, int in, int out, int err,
            int peak) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    if (peak >= 0) posix_spawn_file_actions_adddup2(&actions, peak, kPeakFd);
    if (start.cwd >= 0) posix_spawn_file_actions_addfchdir_np(&actions, start.cwd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

pid_t forkAndExec(const Start& start, const std::vector<char*>& argv, int in, int out, int err,
                  int peak) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (peak >= 0) dup2(peak, kPeakFd);
    if (!start.binds.empty()) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(125);
        }
        for (const auto& [from, over] : start.binds) {
            if (mount(from.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(125);
        }
        // The namespace must outlive the tool's move into its own, as where another process is in
        // it: a descriptor of it, left open to the tool, holds it.
        if (open("/proc/self/ns/mnt", O_RDONLY) < 0) _exit(125);
    }
    if (start.prepare != nullptr) start.prepare();
    if (start.cwd >= 0 && fchdir(start.cwd) != 0) _exit(125);
    if (start.maxFiles != 0) {
        // The sandbox holds a descriptor of each of the host's top-level directories at once.
        const rlim_t files = start.maxFiles + topLevelEntries();
        rlimit limit = {files, files};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
    }
    if (start.unprivileged) {
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            _exit(125);
        }
        setenv("LD_LIBRARY_PATH", toolCopy().dir().c_str(), 1);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

ToolRun runStarted(const Start& start) {
    ToolRun run;
    int out = memfd_create("tool_out", MFD_CLOEXEC);
    int err = memfd_create("tool_err", MFD_CLOEXEC);
    int in[2];
    if (out < 0 || err < 0 || pipe2(in, O_CLOEXEC) != 0) return run;
    // Where the starter writes the program's peak once it has ended.
    int peak[2] = {-1, -1};
    if (!kFreshPeak.empty()) {
        if (pipe2(peak, O_CLOEXEC | O_NONBLOCK) != 0) return run;
        peak[1] = aboveThePeakFd(peak[1]);
    }
    // Everything the child needs is made before it is started.
    const Args command = commandOf(start);
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    topLevelEntries();
    const int stdoutFd = start.stdoutFd >= 0 ? start.stdoutFd : out;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start.unprivileged || start.maxFiles != 0 || !start.binds.empty() ||
                                      start.prepare != nullptr
                              ? forkAndExec(start, argv, in[0], stdoutFd, err, peak[1])
                              : spawn(start, argv, in[0], stdoutFd, err, peak[1]);
    close(in[0]);
    if (peak[1] >= 0) close(peak[1]);
    if (pid >= 0 && !start.input.empty()) {
        // A pipe holds all that a test gives; a tool that ends before it reads it leaves it unread.
        auto previous = signal(SIGPIPE, SIG_IGN);
        const ssize_t written = write(in[1], start.input.data(), start.input.size());
        static_cast<void>(written);
        signal(SIGPIPE, previous);
        close(in[1]);
        in[1] = -1;
    }
    if (pid < 0) {
        if (in[1] >= 0) close(in[1]);
        close(out);
        close(err);
        if (peak[0] >= 0) close(peak[0]);
        return run;
    }

    int status = 0;
    rusage usage = {};
    for (;;) {
        pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid || ended < 0) break;
        if (std::chrono::steady_clock::now() - started > kHang) {
            run.hung = true;
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.peakKiB = usage.ru_maxrss;
    if (peak[0] >= 0) {
        // Not there where the starter was killed: its own peak, this process's at the start, is
        // then the most that can be said.
        char text[64] = {};
        if (read(peak[0], text, sizeof(text) - 1) > 0) {
            char* own = nullptr;
            run.peakKiB = strtol(text, &own, 10);
            if (start.ownPeak) run.ownPeakKiB = std::max(0L, strtol(own, nullptr, 10));
        }
        close(peak[0]);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Anything the tool started is in its process group.
    run.processLeft = kill(-pid, 0) == 0;
    if (run.processLeft) kill(-pid, SIGKILL);
    if (in[1] >= 0) close(in[1]);
    run.out = readBack(out);
    run.err = readBack(err);
    // The emulator's own word on a signal that ended the program is not the program's.
    if (!kEmulator.empty()) {
        static const std::regex kEmulatorLine("qemu: uncaught target signal [^\n]*\n");
        run.err = std::regex_replace(run.err, kEmulatorLine, "");
    }
    return run;
}

}  // namespace

ToolRun runTool(const Start& start) {
    if (start.cwd < 0 || start.cwd > kPeakFd) return runStarted(start);
    // A working directory's descriptor among those that the child's are moved onto would be lost
    // before the child changes to it: the child is given a copy above them.
    Start moved = start;
    moved.cwd = fcntl(start.cwd, F_DUPFD_CLOEXEC, kPeakFd + 1);
    ToolRun run = runStarted(moved);
    close(moved.cwd);
    return run;
}

bool underEmulator() {
    return !kEmulator.empty();
}

ToolRun runTool(const Args& args, const char* cwd, int stdoutFd) {
    if (cwd == nullptr) return runTool(Start{.args = args, .stdoutFd = stdoutFd});
    const int dir = open(cwd, O_PATH | O_DIRECTORY | O_CLOEXEC);
    ToolRun run = runTool(Start{.args = args, .cwd = dir, .stdoutFd = stdoutFd});
    if (dir >= 0) close(dir);
    return run;
}

Args toolCommand(const Args& args) {
    Args command;
    if (!kEmulator.empty()) command.emplace_back(VESTRO_EMULATOR);
    command.emplace_back(VESTRO_TOOL);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::string describe(const Args& args) {
    std::string text = "vestro";
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

}  // namespace vestro::tool_run
