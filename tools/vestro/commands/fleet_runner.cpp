// SPDX-License-Identifier: Apache-2.0
#include "commands/fleet_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The exit status that a child's wait status gives, a signal said in one line that begins with
// what.
int exitStatusOf(int waitStatus, const std::string& what) {
    if (WIFSIGNALED(waitStatus)) {
        say(what + " ended by " + strsignal(WTERMSIG(waitStatus)));
        return kTrouble;
    }
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : kTrouble;
}

// A worker's stream to the parent: each of its items in turn, as frames of the item's output and
// then one that ends it, with length 0 and the wait status of the item's child (or kUnread).
struct Frame {
    uint32_t length;
    int32_t status;
};
// The child's output could not be read, or the child could not be waited for.
constexpr int32_t kUnread = -1;

bool writeWhole(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = TEMP_FAILURE_RETRY(write(fd, at, size));
        if (written <= 0) return false;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool passOn(int out, const char* data, size_t size) {
    const Frame frame = {static_cast<uint32_t>(size), 0};
    return writeWhole(out, &frame, sizeof(frame)) && writeWhole(out, data, size);
}

// In a worker: item i run by work in a child of its own, its output passed on to out as it comes.
// Gives the item's end frame; false where out failed.
bool runInChild(size_t i, const std::function<int(size_t, FILE*)>& work, int out,
                std::vector<char>* block, Frame* end) {
    Child child;
    // The child writes to its own pipe alone.
    if (!child.start([&work, i, out](FILE* pipe) {
            close(out);
            return work(i, pipe);
        })) {
        return true;
    }
    FILE* pipe = child.output();
    bool whole = pipe != nullptr;
    while (whole) {
        const ssize_t got = TEMP_FAILURE_RETRY(read(fileno(pipe), block->data(), block->size()));
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        if (!passOn(out, block->data(), static_cast<size_t>(got))) return false;
    }
    int waitStatus = 0;
    const bool waited = child.end(!whole, &waitStatus);
    end->status = whole && waited ? waitStatus : kUnread;
    return true;
}

// In a worker: item i run by work in the worker itself, what it writes passed on to out as its
// buffer fills. Gives the item's end frame (a failed out shows when it is written).
bool runHere(size_t i, const std::function<int(size_t, FILE*)>& work, int out, Frame* end) {
    int target = out;
    cookie_io_functions_t io = {};
    io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        return passOn(*static_cast<int*>(cookie), data, size) ? static_cast<ssize_t>(size) : -1;
    };
    FILE* file = fopencookie(&target, "w", io);
    if (file == nullptr) {
        say(std::string("fopencookie: ") + strerror(errno));
        return true;
    }
    int status = work(i, file);
    if (fflush(file) != 0 || ferror(file)) status = std::max(status, kTrouble);
    fclose(file);
    end->status = W_EXITCODE(status, 0);
    return true;
}

// In a worker: items first, first + step, ... below count, one at a time.
int serveItems(size_t first, size_t step, size_t count,
               const std::function<int(size_t, FILE*)>& work, bool ownChild, int out) {
    std::vector<char> block(64 << 10);
    for (size_t i = first; i < count; i += step) {
        Frame end = {0, W_EXITCODE(kTrouble, 0)};
        const bool passed =
                ownChild ? runInChild(i, work, out, &block, &end) : runHere(i, work, out, &end);
        if (!passed || !writeWhole(out, &end, sizeof(end))) return kTrouble;
    }
    return kSuccess;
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
            // Its parent's children are not its own: its handler ends only those it starts.
            for (std::atomic<pid_t>& slot : runningChildren) slot.store(0);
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

bool Child::end(bool stop, int* waitStatus) {
    if (pipe_ != nullptr) {
        std::erase(parentEnds, fileno(pipe_));
        fclose(pipe_);
    }
    pipe_ = nullptr;
    *waitStatus = 0;
    if (pid_ <= 0) return true;
    pid_t waited = 0;
    {
        const EndingSignalsHeld held;
        if (stop) kill(pid_, SIGKILL);
        waited = TEMP_FAILURE_RETRY(waitpid(pid_, waitStatus, 0));
        setRunning(pid_, 0);
    }
    pid_ = 0;
    if (waited < 0) {
        say(std::string("waitpid: ") + strerror(errno));
        return false;
    }
    return true;
}

int Child::finish(bool stop, const std::string& what) {
    int waitStatus = 0;
    if (!end(stop, &waitStatus)) return kTrouble;
    return stop ? kSuccess : exitStatusOf(waitStatus, what);
}

namespace {

// The parent's side of a worker's stream: one item's output at a time, cut into lines.
class ItemReader {
public:
    // Reads the next item's frames to its end, handing each whole line to take. Gives the item's
    // end frame's status; false where the stream broke off before it (the worker is gone).
    bool read(FILE* stream, const std::function<bool(std::string_view)>& take, int32_t* status,
              bool* taken, bool* cut) {
        pending_.clear();
        *taken = true;
        for (Frame frame; stream != nullptr && fread(&frame, sizeof(frame), 1, stream) == 1;) {
            if (frame.length == 0) {
                *status = frame.status;
                *cut = !pending_.empty();
                return true;
            }
            const size_t from = pending_.size();
            pending_.resize(from + frame.length);
            if (fread(pending_.data() + from, 1, frame.length, stream) != frame.length) break;
            size_t lineStart = 0;
            for (size_t newline;
                 (newline = pending_.find('\n', std::max(from, lineStart))) != std::string::npos;
                 lineStart = newline + 1) {
                *taken = take(std::string_view(pending_).substr(lineStart, newline - lineStart));
                if (!*taken) return true;
            }
            pending_.erase(0, lineStart);
        }
        return false;
    }

private:
    std::string pending_;  // the start of a line whose end has not come yet
};

}  // namespace

int runEach(size_t count, unsigned jobs, const std::function<int(size_t, FILE*)>& work,
            const std::function<bool(size_t, std::string_view)>& take,
            const std::function<std::string(size_t)>& what, bool ownChild) {
    // Each worker, a child of the tool, forks a child of its own for each of its items in turn
    // (item i is worker i % workers'): the forks are spread over the workers, and the parent only
    // reads, each worker's stream as its turn comes.
    const size_t workers = std::min<size_t>(std::clamp(jobs, 1u, kMostChildren), count);
    std::vector<Child> pool(workers);
    std::vector<bool> gone(workers, false);
    int highest = kSuccess;
    for (size_t w = 0; w < workers; ++w) {
        if (!pool[w].start([&work, w, workers, count, ownChild](FILE* out) {
                return serveItems(w, workers, count, work, ownChild, fileno(out));
            })) {
            gone[w] = true;
            highest = kTrouble;
        }
    }
    ItemReader reader;
    for (size_t i = 0; i < count; ++i) {
        const size_t w = i % workers;
        const std::string name = childName(what, i);
        if (gone[w]) {
            // A worker that could not be started or is gone leaves its items unread, each said.
            say("the output of " + name + " cannot be read whole");
            highest = kTrouble;
            continue;
        }
        int32_t end = kUnread;
        bool taken = true;
        bool cut = false;
        const bool whole = reader.read(
                pool[w].output(), [&take, i](std::string_view line) { return take(i, line); }, &end,
                &taken, &cut);
        // Where the output failed the workers are ended, with their children, unsaid.
        if (!taken) return kTrouble;
        int status = kTrouble;
        if (!whole) {
            // The worker is gone: a signal that ended it is said as its child's would be.
            gone[w] = true;
            int waitStatus = 0;
            if (pool[w].end(false, &waitStatus) && WIFSIGNALED(waitStatus)) {
                exitStatusOf(waitStatus, name);
            } else {
                say("the output of " + name + " cannot be read whole");
            }
        } else if (end == kUnread) {
            say("the output of " + name + " cannot be read whole");
        } else {
            status = exitStatusOf(end, name);
            if (cut && status == kSuccess) {
                say("the output of " + name + " cannot be read whole");
                status = kTrouble;
            }
        }
        highest = std::max(highest, status);
    }
    for (size_t w = 0; w < workers; ++w) {
        if (!gone[w]) highest = std::max(highest, pool[w].finish(false, childName(what, w)));
    }
    return highest;
}

unsigned availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace vestro::tool
