// SPDX-License-Identifier: Apache-2.0
// Runs a program as the child of a process that has only just started, and writes the program's
// peak resident memory in KiB to descriptor 3 once it has ended. A process's peak starts from the
// memory of the process that it was started from, which exec does not reset: a program started
// straight from a test carries the test's own memory in its peak, and one started from here only
// this small static program's. Ends as the program ended, with its status or by its signal; the
// signals that end a program are passed on to it. Usage: fresh_peak PROGRAM [ARG...]

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static const int kPeakFd = 3;
static const int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

int main(int argc, char** argv) {
    if (argc < 2 || fcntl(kPeakFd, F_SETFD, FD_CLOEXEC) != 0) return 125;
    signal(SIGCHLD, SIG_DFL);
    sigset_t waited, before;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (size_t i = 0; i < sizeof(kPassedOn) / sizeof(kPassedOn[0]); ++i) {
        sigaddset(&waited, kPassedOn[i]);
    }
    // Taken one at a time below, never by a handler: none is lost, and none ends this process.
    sigprocmask(SIG_BLOCK, &waited, &before);
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &before, NULL);
        execv(argv[1], argv + 1);
        _exit(127);
    }

    int status = 0;
    struct rusage usage = {0};
    for (;;) {
        const pid_t ended = wait4(child, &status, WNOHANG, &usage);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) return 125;
        // A child that ends from here on leaves its SIGCHLD pending, so this returns at once.
        const int signal = sigwaitinfo(&waited, NULL);
        if (signal > 0 && signal != SIGCHLD) kill(child, signal);
    }
    dprintf(kPeakFd, "%ld\n", usage.ru_maxrss);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Ended by the same signal, without a core of this process.
    const int signal = WTERMSIG(status);
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction fallen = {0};
    fallen.sa_handler = SIG_DFL;
    sigaction(signal, &fallen, NULL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, NULL);
    raise(signal);
    return 128 + signal;
}
