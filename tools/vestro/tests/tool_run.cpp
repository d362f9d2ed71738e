#include "tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

extern char** environ;

namespace vestro::tool_run {
namespace {

constexpr int kSkipped = 77;

bool underCi() {
    const char* ci = getenv("CI");
    return ci != nullptr && *ci != '\0' && strcmp(ci, "0") != 0 && strcmp(ci, "false") != 0;
}

std::string readBack(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, n);
    close(fd);
    return text;
}

}  // namespace

ToolRun runProgram(const char* program, const Args& args, const char* cwd) {
    int out = memfd_create("tool_out", MFD_CLOEXEC);
    int err = memfd_create("tool_err", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    if (cwd != nullptr) posix_spawn_file_actions_addchdir_np(&actions, cwd);

    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // In a snapshot's namespace /proc holds the snapshot's mount table alone, where a sanitized
    // build's leak check cannot look at the process at exit.
    std::vector<std::string> environment;
    std::string sanitizerOptions = "ASAN_OPTIONS=detect_leaks=0";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string_view entry = *variable;
        if (entry.starts_with("ASAN_OPTIONS=")) {
            sanitizerOptions = std::string(entry) + ":detect_leaks=0";
        } else {
            environment.emplace_back(entry);
        }
    }
    environment.push_back(sanitizerOptions);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    ToolRun run;
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readBack(out);
    run.err = readBack(err);
    return run;
}

ToolRun runTool(const Args& args, const char* cwd) {
    return runProgram(VESTRO_TOOL, args, cwd);
}

std::string describe(const Args& args) {
    std::string text = "vestro";
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

void SnapshotTest::SetUpTestSuite() {
    ToolRun probe = runTool({"--device", kDevice, "storage"});
    gUnavailable =
            probe.status == 1 && probe.err.find("private mount namespace") != std::string::npos
                    ? probe.err
                    : "";
}

void SnapshotTest::SetUp() {
    if (!gUnavailable.empty()) GTEST_SKIP() << gUnavailable;
}

std::string SnapshotTest::gUnavailable;

int runAllTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (RUN_ALL_TESTS() != 0) return 1;
    const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (skipped == 0) return 0;
    if (underCi()) {
        fprintf(stderr, "%d tests skipped, which fails under CI\n", skipped);
        return 1;
    }
    return kSkipped;
}

}  // namespace vestro::tool_run
