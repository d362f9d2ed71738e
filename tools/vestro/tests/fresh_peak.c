// SPDX-License-Identifier: Apache-2.0
// Runs a program as the child of a process that has only just started, and writes the program's
// peak resident memory in KiB to descriptor 3 once it has ended. A process's peak starts from the
// memory of the process that it was started from, which exec does not reset: a program started
// straight from a test carries the test's own memory in its peak, and one started from here only
// this small static program's. Ends as the program ended, with its status or by its signal; the
// signals that end a program are passed on to it. With -o, the peak is followed by the program's
// own, its children's aside (wait4 gives the largest of the program and the children it waited
// for): its VmHWM as it exits, where ptrace stops it with its memory still in place.
// Usage: fresh_peak [-o] PROGRAM [ARG...]

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static const int kPeakFd = 3;
static const int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The program's own peak in KiB, from its status, or -1.
static long ownPeakOf(pid_t pid) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "re");
    if (status == NULL) return -1;
    long peak = -1;
    char line[256];
    while (fgets(line, sizeof(line), status) != NULL) {
        if (strncmp(line, "VmHWM:", 6) == 0) peak = strtol(line + 6, NULL, 10);
    }
    fclose(status);
    return peak;
}

// Lets the traced program go on from a stop: its first, after exec (from where it stops again as
// it exits), its exit (where its own peak is read), or a signal's, which it is then given.
static void resume(pid_t child, int status, long* ownPeak) {
    static int started = 0;
    const int signal = WSTOPSIG(status);
    int passed = 0;
    if (!started && signal == SIGTRAP) {
        started = 1;
        ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    } else if (signal == SIGTRAP && status >> 16 == PTRACE_EVENT_EXIT) {
        *ownPeak = ownPeakOf(child);
    } else {
        passed = signal;
    }
    ptrace(PTRACE_CONT, child, NULL, (void*)(long)passed);
}

int main(int argc, char** argv) {
    const int own = argc > 1 && strcmp(argv[1], "-o") == 0;
    if (own) {
        --argc;
        ++argv;
    }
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
        if (own && ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(125);
        execv(argv[1], argv + 1);
        _exit(127);
    }

    int status = 0;
    struct rusage usage = {0};
    long ownPeak = -1;
    for (;;) {
        const pid_t ended = wait4(child, &status, WNOHANG, &usage);
        if (ended == child && WIFSTOPPED(status)) {
            resume(child, status, &ownPeak);
            continue;
        }
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) return 125;
        // A child that ends from here on leaves its SIGCHLD pending, so this returns at once.
        const int signal = sigwaitinfo(&waited, NULL);
        if (signal > 0 && signal != SIGCHLD) kill(child, signal);
    }
    if (own) {
        dprintf(kPeakFd, "%ld %ld\n", usage.ru_maxrss, ownPeak);
    } else {
        dprintf(kPeakFd, "%ld\n", usage.ru_maxrss);
    }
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
