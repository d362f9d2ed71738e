// SPDX-License-Identifier: Apache-2.0
#include "commands/fleet_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

#include "commands/exit_status.h"

namespace vestro::tool {
namespace {

void say(const std::string& why) {
    fprintf(stderr, "vestro: %s\n", why.c_str());
}

// The signals that end the parent, and the children running, for its handler: it ends them and
// waits for them before it ends, so that none outlives it. (PR_SET_PDEATHSIG in each child covers
// the ends that no handler sees.) A handler has no other way to them than a global.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
std::atomic<pid_t> runningChildren[kMostChildren];

void endChildrenThenSelf(int signal) {
    for (std::atomic<pid_t>& slot : runningChildren) {
        const pid_t child = slot.exchange(0);
        if (child <= 0) continue;
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // SA_RESETHAND gave the signal its default action back; blocked in here, it acts on return.
    raise(signal);
}

// A signal ignored when the run started (HUP under nohup) stays ignored.
void catchEndingSignals() {
    struct sigaction action = {};
    action.sa_handler = endChildrenThenSelf;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kEndingSignals) {
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

// In a new child: the signals take their default action again.
void releaseEndingSignals() {
    for (int signal : kEndingSignals) {
        struct sigaction now = {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == endChildrenThenSelf) {
            ::signal(signal, SIG_DFL);
        }
    }
}

// Holds the ending signals back while a child is started or waited for, so that the handler's list
// names exactly the children that run.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kEndingSignals) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~EndingSignalsHeld() { letGo(); }
    // The signals as they were (in a child, which never leaves the scope that holds them).
    void letGo() const { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

// The parent's ends of the children's pipes: a new child closes those it inherits, so that a child
// whose pipe the parent has closed has no other reader (a sibling) to keep it writing.
std::vector<int> parentEnds;

void setRunning(pid_t from, pid_t to) {
    for (std::atomic<pid_t>& slot : runningChildren) {
        pid_t expected = from;
        if (slot.compare_exchange_strong(expected, to)) return;
    }
}

// In the child: ends with the parent, however it ends (a parent already gone is not waited for),
// then runs work. Never returns.
[[noreturn]] void runChild(pid_t parent, int fd, const std::function<int(FILE*)>& work) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        say(std::string("prctl: ") + strerror(errno));
        _exit(kTrouble);
    }
    if (getppid() != parent) _exit(kTrouble);
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) _exit(kTrouble);
    const int status = work(out);
    // A work that wrote all but could not flush has not given its output.
    _exit(fflush(out) == 0 && !ferror(out) ? status : std::max(status, kTrouble));
}

std::string childName(const std::function<std::string(size_t)>& what, size_t i) {
    return what ? what(i) : "job " + std::to_string(i + 1);
}

}  // namespace

Child::~Child() {
    finish(true, "");
}

bool Child::start(const std::function<int(FILE*)>& work) {
    catchEndingSignals();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        say(std::string("pipe: ") + strerror(errno));
        return false;
    }
    // What the parent's buffers hold is written once, by the parent.
    fflush(nullptr);
    const pid_t parent = getpid();
    {
        const EndingSignalsHeld held;
        pid_ = fork();
        if (pid_ == 0) {
            releaseEndingSignals();
            held.letGo();
            close(fds[0]);
            for (int end : parentEnds) close(end);
            // The child's own runs start with none: the numbers closed may come back as its pipes.
            parentEnds.clear();
            runChild(parent, fds[1], work);
        }
        if (pid_ > 0) setRunning(0, pid_);
    }
    close(fds[1]);
    if (pid_ < 0) {
        say(std::string("fork: ") + strerror(errno));
        pid_ = 0;
        close(fds[0]);
        return false;
    }
    pipe_ = fdopen(fds[0], "r");
    if (pipe_ == nullptr) {
        say(std::string("fdopen: ") + strerror(errno));
        close(fds[0]);
        return true;
    }
    parentEnds.push_back(fds[0]);
    return true;
}

int Child::finish(bool stop, const std::string& what) {
    if (pipe_ != nullptr) {
        std::erase(parentEnds, fileno(pipe_));
        fclose(pipe_);
    }
    pipe_ = nullptr;
    if (pid_ <= 0) return kSuccess;
    int status = 0;
    pid_t waited = 0;
    {
        const EndingSignalsHeld held;
        if (stop) kill(pid_, SIGKILL);
        waited = TEMP_FAILURE_RETRY(waitpid(pid_, &status, 0));
        setRunning(pid_, 0);
    }
    pid_ = 0;
    if (waited < 0) {
        say(std::string("waitpid: ") + strerror(errno));
        return kTrouble;
    }
    if (stop) return kSuccess;
    if (WIFSIGNALED(status)) {
        say(what + " ended by " + strsignal(WTERMSIG(status)));
        return kTrouble;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kTrouble;
}

int runEach(size_t count, unsigned jobs, const std::function<int(size_t, FILE*)>& work,
            const std::function<bool(size_t, std::string_view)>& take,
            const std::function<std::string(size_t)>& what) {
    jobs = std::clamp(jobs, 1u, kMostChildren);
    // The children started and not yet read, the first being that of item `next`; one that could
    // not be started holds no process.
    std::deque<Child> window;
    size_t next = 0;
    int highest = kSuccess;
    char* line = nullptr;
    size_t lineSize = 0;
    for (; next < count; ++next) {
        while (window.size() < jobs && next + window.size() < count) {
            const size_t i = next + window.size();
            window.emplace_back();
            if (!window.back().start([&work, i](FILE* out) { return work(i, out); })) {
                highest = std::max(highest, kTrouble);
            }
        }
        Child& child = window.front();
        bool cut = false;
        bool taken = true;
        for (FILE* pipe = child.output(); pipe != nullptr && taken;) {
            const ssize_t read = getline(&line, &lineSize, pipe);
            if (read <= 0) {
                cut = ferror(pipe) != 0;
                break;
            }
            if (line[read - 1] != '\n') {
                cut = true;
                break;
            }
            taken = take(next, std::string_view(line, static_cast<size_t>(read) - 1));
        }
        if (!taken) break;
        const std::string name = childName(what, next);
        int status = child.finish(false, name);
        if (cut && status == kSuccess) {
            say("the output of " + name + " cannot be read whole");
            status = kTrouble;
        }
        highest = std::max(highest, status);
        window.pop_front();
    }
    free(line);
    if (next < count) return kTrouble;
    return highest;
}

unsigned availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace vestro::tool
