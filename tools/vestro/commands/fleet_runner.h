// SPDX-License-Identifier: Apache-2.0
#pragma once

// The tool's children: each forked from the tool as loaded (no exec, no second loading of the
// libraries), writing to a pipe of its own, and ending with the parent however it ends.

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace vestro::tool {

// The most children that run at once: the ending signals' handler knows each by a slot of its own.
inline constexpr unsigned kMostChildren = 1024;

// One child process, which runs work(out) with out the write end of its pipe, and exits with what
// work returns; the parent reads the other end. A child still running when its holder goes is
// ended and waited for.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Forks the child. False where it cannot, said in one line.
    bool start(const std::function<int(FILE*)>& work);
    // The parent's end of the pipe.
    FILE* output() const { return pipe_; }
    // Closes the pipe and waits for the child; with stop, ends it first, unsaid. Returns its exit
    // status: that of work, 0 where it was stopped, 2 where it ended by a signal or could not be
    // waited for, said in one line that begins with what (a child that ends by a signal: "what
    // ended by Killed").
    int finish(bool stop, const std::string& what);
    // As finish, but gives the child's wait status as waitpid gives it (0 where none was started);
    // false where it could not be waited for, said in one line.
    bool end(bool stop, int* waitStatus);

private:
    pid_t pid_ = 0;
    FILE* pipe_ = nullptr;
};

// Runs work(i, out) for each i in [0, count), each in a child of its own forked from the tool as
// loaded, at most jobs at once: jobs workers, children of the tool, each fork the children of
// every jobs-th item in turn and pass their output on. Hands each child's output to take(i, line),
// a line at a time (without its newline) as it comes, in the order of i. Returns the highest exit
// status of the children (a child that ends by a signal, or whose output cannot be read or ends
// inside a line, counts as 2, said in one line that names it by what(i), where what is given).
// Where take returns false (its output failed), the children are ended and 2 is returned, unsaid.
// Without ownChild, work runs in the worker itself instead, one item after another: for work that
// only compares what children of its own show. Every child ends with its parent
// (PR_SET_PDEATHSIG, checked against its PID, and the TERM, HUP, INT and QUIT handler of the tool
// and of each worker ending the children it started).
int runEach(size_t count, unsigned jobs, const std::function<int(size_t, FILE*)>& work,
            const std::function<bool(size_t, std::string_view)>& take,
            const std::function<std::string(size_t)>& what = nullptr, bool ownChild = true);

// The processors available to this process (sched_getaffinity), at least one.
unsigned availableProcessors();

}  // namespace vestro::tool
