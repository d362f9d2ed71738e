#include "tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string_view>

#include "read_back.h"

extern char** environ;

namespace vestro::tool_run {

ToolRun runProgram(const char* program, const Args& args, const char* cwd, int stdoutFd) {
    int out = memfd_create("tool_out", MFD_CLOEXEC);
    int err = memfd_create("tool_err", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    if (cwd != nullptr) posix_spawn_file_actions_addchdir_np(&actions, cwd);

    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid;
    const auto started = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage = {};
        wait4(pid, &status, 0, &usage);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.peakKiB = usage.ru_maxrss;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    posix_spawn_file_actions_destroy(&actions);
    run.out = readBack(out);
    run.err = readBack(err);
    return run;
}

Args toolCommand(const Args& args) {
    Args command;
    if (!std::string_view(VESTRO_EMULATOR).empty()) command.emplace_back(VESTRO_EMULATOR);
    command.emplace_back(VESTRO_TOOL);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

ToolRun runTool(const Args& args, const char* cwd, int stdoutFd) {
    const Args command = toolCommand(args);
    return runProgram(command[0].c_str(), Args(command.begin() + 1, command.end()), cwd, stdoutFd);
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

}  // namespace vestro::tool_run
