// SPDX-License-Identifier: Apache-2.0
// A tab after `vestro --device DIR user` on a snapshot of 100,000 record files: the time that the
// completion takes to offer their users, in a bash that has loaded bash-completion and the
// completion once, as a user's shell has. Target: under half a second a tab.
// VESTRO_COMPLETION_BASELINE=PATH times another completion file beside it, in a bash of its own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "snapshot_writer.h"

namespace {

using vestro::tool_run::Files;
using vestro::tool_run::SnapshotWriter;

constexpr int kRecords = 100000;
constexpr double kTargetSeconds = 0.5;

// text in single quotes, for a line given to bash.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The snapshot, written once for every case: the record files of the users 0 to 99,999. Its
// directory, or "" where it could not be written.
const std::string& snapshot() {
    static SnapshotWriter writer;
    static const std::string dir = [] {
        Files files;
        files.reserve(kRecords);
        for (int id = 0; id < kRecords; ++id) {
            files.emplace_back("data/system/users/" + std::to_string(id) + ".xml", "");
        }
        return writer.write(files) ? writer.dir() : std::string();
    }();
    return dir;
}

// bash, reading lines from a pipe and answering on another, with the completion loaded.
class Bash {
public:
    explicit Bash(const std::string& completion) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            execl("/bin/bash", "bash", "--norc", "--noprofile", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        ready_ = pid_ > 0 && to_ != nullptr && from_ != nullptr &&
                 ask("source " + shellQuoted(VESTRO_BASH_COMPLETION) + " && source " +
                     shellQuoted(completion) + " && echo loaded") == "loaded";
    }
    ~Bash() {
        if (to_ != nullptr) fclose(to_);
        if (from_ != nullptr) fclose(from_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

    // Runs line, and returns the line that it prints.
    std::string ask(const std::string& line) {
        fprintf(to_, "%s\n", line.c_str());
        fflush(to_);
        char* answer = nullptr;
        size_t size = 0;
        const ssize_t length = getline(&answer, &size, from_);
        std::string text = length > 0 ? std::string(answer, length - 1) : "";
        free(answer);
        return text;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    bool ready_ = false;
};

// The tab after `vestro --device DIR user WORD`, as bash runs it: the line, the words, the point.
// Timed from the line written to the answer read.
void measure(benchmark::State& state, const char* completion, const std::string& word,
             int expected) {
    if (snapshot().empty()) {
        state.SkipWithError("the snapshot could not be written");
        return;
    }
    Bash bash(completion);
    if (!bash.ready()) {
        state.SkipWithError("bash did not load the completion (is bash-completion installed?)");
        return;
    }
    const std::string tab = "COMP_WORDS=(vestro --device " + shellQuoted(snapshot()) + " user " +
                            shellQuoted(word) +
                            "); COMP_CWORD=4; COMP_LINE=\"${COMP_WORDS[*]}\"; "
                            "COMP_POINT=${#COMP_LINE}; _vestro vestro " +
                            shellQuoted(word) + " user; echo ${#COMPREPLY[@]}";
    std::string offered;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        offered = bash.ask(tab);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
    }
    if (offered != std::to_string(expected)) {
        state.SkipWithError(
                ("offered " + offered + " users, not " + std::to_string(expected)).c_str());
        return;
    }
    const double tabSeconds = seconds / static_cast<double>(state.iterations());
    state.counters["offered"] = expected;
    state.counters["target_s"] = kTargetSeconds;
    state.counters["met"] = tabSeconds < kTargetSeconds ? 1 : 0;
}

// Every user, then those whose ID begins with 1 (11,111 of them).
void BM_EveryUser(benchmark::State& state) {
    measure(state, VESTRO_COMPLETION, "", kRecords);
}
BENCHMARK(BM_EveryUser)->Unit(benchmark::kMillisecond)->UseManualTime();
void BM_UsersFromOne(benchmark::State& state) {
    measure(state, VESTRO_COMPLETION, "1", 11111);
}
BENCHMARK(BM_UsersFromOne)->Unit(benchmark::kMillisecond)->UseManualTime();
// Another completion file beside it, where one is given.
const bool kBaselineRegistered =
        getenv("VESTRO_COMPLETION_BASELINE") != nullptr &&
        benchmark::RegisterBenchmark("BM_BaselineEveryUser",
                                     [](benchmark::State& state) {
                                         measure(state, getenv("VESTRO_COMPLETION_BASELINE"), "",
                                                 kRecords);
                                     })
                        ->Unit(benchmark::kMillisecond)
                        ->UseManualTime() != nullptr;

}  // namespace
