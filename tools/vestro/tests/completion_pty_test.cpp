// SPDX-License-Identifier: Apache-2.0
// The bash completion in an interactive bash on a pseudo-terminal, as a user meets it: a word is
// completed with a tab and the line run with Enter. Directory names from someone else's snapshots
// must go in quoted, whatever they hold, with the quoting the user began the word with: nothing in
// a name may run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "snapshot_writer.h"

namespace {

using vestro::tool_run::SnapshotWriter;

constexpr char kPrompt[] = "completion-test$ ";
constexpr auto kPatience = std::chrono::seconds(10);

// text in single quotes, for a line typed into bash.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

size_t count(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

// bash -i on the slave side of a pseudo-terminal of its own, without the user's start-up files.
class Shell {
public:
    explicit Shell(const std::string& home) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char* slave = ptsname(master_);
        if (slave == nullptr) return;
        const std::string slavePath = slave;
        const std::string homeVariable = "HOME=" + home;
        const std::string prompt = std::string("PS1=") + kPrompt;
        // Wide enough that no line of the test scrolls, which redraws the prompt.
        const winsize size = {.ws_row = 50, .ws_col = 1000, .ws_xpixel = 0, .ws_ypixel = 0};
        ioctl(master_, TIOCSWINSZ, &size);
        pid_ = fork();
        if (pid_ != 0) return;
        setsid();
        const int tty = open(slavePath.c_str(), O_RDWR);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
        dup2(tty, STDIN_FILENO);
        dup2(tty, STDOUT_FILENO);
        dup2(tty, STDERR_FILENO);
        const char* argv[] = {"/bin/bash", "--norc", "--noprofile", "-i", nullptr};
        const char* envp[] = {
                "PATH=/usr/bin:/bin", homeVariable.c_str(), "TERM=dumb", "INPUTRC=/dev/null",
                "LC_ALL=C",           prompt.c_str(),       nullptr};
        execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
        _exit(127);
    }
    ~Shell() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    bool started() const { return master_ >= 0 && pid_ > 0; }
    const std::string& output() const { return output_; }

    // Types keys, then waits until the output holds marker times times in all.
    bool type(const std::string& keys, const std::string& marker, size_t times) {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
            return false;
        }
        return waitFor(marker, times);
    }
    bool waitFor(const std::string& marker, size_t times) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (count(output_, marker) < times) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd ready = {master_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(master_, buffer, sizeof(buffer));
            if (got <= 0) return false;
            output_.append(buffer, got);
        }
        return true;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};

std::vector<std::string> argumentsIn(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::vector<std::string> arguments;
    std::string text = content.str();
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
         start = end + 1) {
        arguments.push_back(text.substr(start, end - start));
    }
    return arguments;
}

// Loads bash-completion and the completion in the shell, where vestro stands for a function that
// writes its arguments to the file arguments and says that it ran, in words that the line typed
// does not echo; then goes into the directory work.
bool setUp(Shell* shell, const std::string& arguments, const std::string& work) {
    const std::string line = "source " + shellQuoted(VESTRO_BASH_COMPLETION) + "; source " +
                             shellQuoted(VESTRO_COMPLETION) +
                             "; vestro() { printf '%s\\0' \"$@\" > " + shellQuoted(arguments) +
                             "; printf '%s-%s\\n' vestro ran; }; cd " + shellQuoted(work) +
                             "; printf '%s-%s\\n' set up\n";
    // Done when the prompt after the line is shown.
    return shell->started() && shell->waitFor(kPrompt, 1) && shell->type(line, "set-up", 1) &&
           shell->waitFor(kPrompt, 2);
}

struct Case {
    const char* typed;  // before the tab
    std::vector<std::string> arguments;
};

class CompletionPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat st;
        if (stat(VESTRO_BASH_COMPLETION, &st) != 0) {
            GTEST_SKIP() << "no bash-completion at " << VESTRO_BASH_COMPLETION
                         << " (Debian's bash-completion package)";
        }
    }
};

TEST_F(CompletionPtyTest, CompletedDirectoryNamesGoInQuotedAndNothingInThemRuns) {
    SnapshotWriter scratch;
    ASSERT_FALSE(scratch.dir().empty());
    // Each begins differently, so that a tab completes it alone.
    ASSERT_TRUE(
            scratch.makeDirs({"work/sn$(touch pwned)", "work/sn;touch pwned", "work/sn\\;",
                              "work/nl\nx", "work/`touch pwned`", "work/my snap", "work/co:lo:n"}));
    const std::string work = scratch.path("work");
    const std::string arguments = scratch.path("arguments");
    Shell shell(scratch.dir());
    ASSERT_TRUE(setUp(&shell, arguments, work)) << shell.output();

    size_t ran = 0;
    for (const Case& c : {
                 Case{"vestro --device sn$", {"--device", "sn$(touch pwned)/", "users"}},
                 // The user's backslash is kept.
                 Case{"vestro --device sn\\;", {"--device", "sn;touch pwned/", "users"}},
                 Case{"vestro --device sn\\\\", {"--device", "sn\\;/", "users"}},
                 // And the user's quotes.
                 Case{"vestro --device 'sn;", {"--device", "sn;touch pwned/", "users"}},
                 Case{"vestro --device \"sn$", {"--device", "sn$(touch pwned)/", "users"}},
                 Case{"vestro --device $'sn\\\\", {"--device", "sn\\;/", "users"}},
                 Case{"vestro --device \\`", {"--device", "`touch pwned`/", "users"}},
                 // A newline in a name: one candidate, one argument.
                 Case{"vestro --device nl", {"--device", "nl\nx/", "users"}},
                 Case{"vestro --device my", {"--device", "my snap/", "users"}},
                 Case{"vestro --device=sn$", {"--device=sn$(touch pwned)/", "users"}},
                 // A ":" breaks bash's words, but not the name being completed.
                 Case{"vestro --device co", {"--device", "co:lo:n/", "users"}},
                 Case{"vestro --device co:l", {"--device", "co:lo:n/", "users"}},
                 Case{"vestro --device co:lo:", {"--device", "co:lo:n/", "users"}},
                 Case{"vestro --device=co:l", {"--device=co:lo:n/", "users"}},
                 Case{"vestro --device 'co:l", {"--device", "co:lo:n/", "users"}},
         }) {
        unlink(arguments.c_str());
        unlink((work + "/pwned").c_str());
        unlink(scratch.path("pwned").c_str());
        if (!shell.type(std::string(c.typed) + "\t users\n", "vestro-ran", ++ran)) {
            ADD_FAILURE() << c.typed << ": vestro did not run:\n" << shell.output();
            // A line left open (an unclosed quote) is dropped, for the next case.
            const size_t prompts = count(shell.output(), kPrompt);
            ASSERT_TRUE(shell.type("\x03", kPrompt, prompts + 1)) << shell.output();
            --ran;
        }
        EXPECT_EQ(c.arguments, argumentsIn(arguments)) << c.typed;
        struct stat st;
        EXPECT_NE(0, lstat((work + "/pwned").c_str(), &st)) << c.typed << ": a name ran";
        EXPECT_NE(0, lstat(scratch.path("pwned").c_str(), &st)) << c.typed << ": a name ran";
    }
    shell.type("exit\n", kPrompt, 0);
}

// The words of the line of candidates that bash lists on a second tab, in the order shown.
std::vector<std::string> listed(const std::string& output) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> found;
        bool numbers = true;
        for (std::string word; words >> word;) {
            numbers = numbers && word.find_first_not_of("-0123456789") == std::string::npos;
            found.push_back(word);
        }
        if (numbers && found.size() > 1) return found;
    }
    return {};
}

// bash sorts what it lists as text unless told not to: the user IDs come in numeric order.
TEST_F(CompletionPtyTest, UserIdsAreListedInNumericOrder) {
    SnapshotWriter scratch;
    ASSERT_FALSE(scratch.dir().empty());
    ASSERT_TRUE(scratch.write({{"device/data/system/users/100.xml", ""},
                               {"device/data/system/users/9.xml", ""},
                               {"device/data/system/users/-5.xml", ""},
                               {"device/data/system/users/10.xml", ""},
                               {"device/data/system/users/2.xml", ""}}));
    Shell shell(scratch.dir());
    ASSERT_TRUE(setUp(&shell, scratch.path("arguments"), scratch.dir())) << shell.output();
    const size_t prompts = count(shell.output(), kPrompt);
    const size_t before = shell.output().size();
    // The list is shown, then the prompt and the line again.
    ASSERT_TRUE(shell.type("vestro --device device user \t\t", kPrompt, prompts + 1))
            << shell.output();
    const std::string shown = shell.output().substr(before);
    EXPECT_EQ((std::vector<std::string>{"-5", "2", "9", "10", "100"}), listed(shown)) << shown;
    shell.type(
            "\x15"
            "exit\n",
            kPrompt, 0);
}

}  // namespace
