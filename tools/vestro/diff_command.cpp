// SPDX-License-Identifier: Apache-2.0
// vestro diff A B: what changed between two snapshots. Each snapshot is shown, as --device shows
// it, in a process of its own, which writes back what the library answers there.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "checks.h"
#include "commands.h"
#include "device_answers.h"
#include "exit_status.h"
#include "findings.h"
#include "report.h"
#include "snapshot.h"

namespace vestro::tool {
namespace {

// One answer of a snapshot: about a user (or, with none, the device), under what its JSON key
// names, as the table shows it and as JSON gives it.
struct Answer {
    enum class Kind { kUser, kUserAnswer, kStorage, kFinding };
    Kind kind;
    std::optional<int> user;
    std::string what;
    std::string cell;
    std::string json;  // as Json::write gave it
};

// The answers in the order of their kinds: each user, its answers, the storage, the findings.
using Answers = std::vector<Answer>;

void addFields(Answers* answers, Answer::Kind kind, std::optional<int> user,
               const std::vector<Field>& row) {
    for (const Field& field : row) {
        if (field.key.empty() || field.key == "id") continue;
        answers->push_back({kind, user, field.key, field.cell.value_or("-"), field.value.write()});
    }
}

// What the shown device answers: what users, storage and check say.
Answers gatherAnswers(const DeviceState& state) {
    Answers answers;
    std::vector<UserReport> users;
    const std::vector<int> ids = allUserIds(state.sources);
    for (int id : ids) users.push_back(askAboutUser(id));
    const Report usersRows = usersReport(users);
    for (size_t i = 0; i < ids.size(); ++i) {
        const int id = ids[i];
        answers.push_back({Answer::Kind::kUser, id, "", "", "null"});
        // users makes its rows as they are written, each from one user's answers.
        addFields(&answers, Answer::Kind::kUserAnswer, id,
                  i < usersRows.rows.size() ? usersRows.rows[i]
                                            : usersRows.makeRow(i - usersRows.rows.size()));
        // The sources that users takes its users from.
        std::vector<std::string> sources;
        if (state.sources.recordFiles.contains(id)) sources.push_back("record file");
        if (contains(state.sources.userinfoIds, id)) sources.push_back("userinfo property");
        if (contains(state.sources.personas.ids, id)) sources.push_back("scanZelkPersonas");
        std::vector<Json> names;
        for (const std::string& source : sources) names.push_back(Json::text(source));
        answers.push_back({Answer::Kind::kUserAnswer, id, "sources", joined(sources, ", "),
                           Json::array(std::move(names)).write()});
    }
    for (const std::vector<Field>& row : storageReport(askAboutStorage()).rows) {
        addFields(&answers, Answer::Kind::kStorage, std::nullopt, row);
    }
    for (const Finding& finding : runChecks(state)) {
        answers.push_back({Answer::Kind::kFinding, finding.user, finding.check,
                           std::string(severityName(finding.severity)) + ": " + finding.message,
                           findingJson(finding).write()});
    }
    return answers;
}

// The answers as the child writes them to its parent: each field its length, ":" and its bytes.
void putField(std::string* out, const std::string& field) {
    *out += std::to_string(field.size()) + ":" + field;
}

std::string encode(const Answers& answers) {
    std::string out;
    for (const Answer& answer : answers) {
        putField(&out, std::to_string(static_cast<int>(answer.kind)));
        putField(&out, answer.user ? std::to_string(*answer.user) : "");
        putField(&out, answer.what);
        putField(&out, answer.cell);
        putField(&out, answer.json);
    }
    return out;
}

bool takeField(std::string_view* in, std::string* field) {
    const size_t colon = in->find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 10) return false;
    size_t size = 0;
    for (char c : in->substr(0, colon)) {
        if (c < '0' || c > '9') return false;
        size = size * 10 + static_cast<size_t>(c - '0');
    }
    in->remove_prefix(colon + 1);
    if (size > in->size()) return false;
    *field = in->substr(0, size);
    in->remove_prefix(size);
    return true;
}

bool decode(std::string_view in, Answers* answers) {
    while (!in.empty()) {
        std::string kind, user;
        Answer answer{};
        if (!takeField(&in, &kind) || !takeField(&in, &user) || !takeField(&in, &answer.what) ||
            !takeField(&in, &answer.cell) || !takeField(&in, &answer.json) || kind.size() != 1 ||
            kind[0] < '0' || kind[0] > '3') {
            return false;
        }
        answer.kind = static_cast<Answer::Kind>(kind[0] - '0');
        if (!user.empty()) answer.user = std::stoi(user);
        answers->push_back(std::move(answer));
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = TEMP_FAILURE_RETRY(write(fd, data, left));
        if (written < 0) return false;
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// In the child: shows the snapshot, gathers its answers and writes them to fd. Its exit status.
int answerFrom(const std::string& dir, int fd) {
    std::string why;
    DeviceState state;
    if (!enterSnapshot(dir, &why) || !readDeviceState(&state, &why)) {
        sayError(why);
        return kUsageError;
    }
    return writeAll(fd, encode(gatherAnswers(state))) ? kSuccess : kFailure;
}

// Reads the snapshot dir in a child process. False, said, where it cannot be read.
bool readAnswers(const std::string& dir, Answers* answers) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        sayError(std::string("pipe: ") + strerror(errno));
        return false;
    }
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        sayError(std::string("fork: ") + strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        _exit(answerFrom(dir, fds[1]));
    }
    close(fds[1]);
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = TEMP_FAILURE_RETRY(read(fds[0], buffer, sizeof(buffer)));
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) != child) {
        sayError(std::string("waitpid: ") + strerror(errno));
        return false;
    }
    if (WIFSIGNALED(status)) {
        sayError("reading the snapshot " + dir + " ended by " + strsignal(WTERMSIG(status)));
        return false;
    }
    if (WEXITSTATUS(status) != kSuccess) return false;
    if (!decode(text, answers)) {
        sayError("reading the snapshot " + dir + " gave answers that cannot be read");
        return false;
    }
    return true;
}

using Key = std::tuple<Answer::Kind, std::optional<int>, std::string, std::string>;

// What identifies an answer across the two snapshots: a finding by the whole of it.
Key keyOf(const Answer& answer) {
    return {answer.kind, answer.user, answer.what,
            answer.kind == Answer::Kind::kFinding ? answer.json : ""};
}

std::map<Key, size_t> indexOf(const Answers& answers) {
    std::map<Key, size_t> index;
    for (size_t i = 0; i < answers.size(); ++i) index.emplace(keyOf(answers[i]), i);
    return index;
}

// The table's last cell: "A -> B" for an answer, the finding for a finding, "-" for a user.
std::string valuesCell(const Answer& about, const Answer* a, const Answer* b) {
    if (about.kind == Answer::Kind::kFinding) return (a ? a : b)->cell;
    if (about.kind == Answer::Kind::kUser) return "-";
    return (a ? a->cell : "-") + " -> " + (b ? b->cell : "-");
}

std::vector<Field> changeRow(const char* change, const Answer& about, const Answer* a,
                             const Answer* b) {
    const std::optional<int>& user = about.user;
    const std::string& what = about.what;
    return {
            {"change", Json::text(change), change},
            {"user", user ? Json::number(*user) : Json::null(), user ? std::to_string(*user) : "-"},
            {"what", what.empty() ? Json::null() : Json::text(what), what.empty() ? "-" : what},
            {"a", a ? Json::written(a->json) : Json::null(), {}},
            {"b", b ? Json::written(b->json) : Json::null(), {}},
            {"", Json::null(), valuesCell(about, a, b)},
    };
}

// One row a change: the users (added, removed, and each answer that differs, by ID), then the
// storage, then the findings that went and that appeared, by user; each in its snapshot's order.
Report changes(const Answers& a, const Answers& b) {
    const std::map<Key, size_t> inA = indexOf(a);
    const std::map<Key, size_t> inB = indexOf(b);
    struct Change {
        std::tuple<int, std::optional<int>, int, size_t> order;  // group, user, side, position
        std::vector<Field> row;
    };
    std::vector<Change> found;
    auto add = [&found](int group, const Answer& about, int side, size_t position,
                        std::vector<Field> row) {
        found.push_back(
                {{group, group == 1 ? std::nullopt : about.user, side, position}, std::move(row)});
    };
    for (size_t i = 0; i < a.size(); ++i) {
        const Answer& answer = a[i];
        const auto there = inB.find(keyOf(answer));
        const Answer* other = there == inB.end() ? nullptr : &b[there->second];
        switch (answer.kind) {
            case Answer::Kind::kUser:
                if (!other)
                    add(0, answer, 0, i, changeRow("user-removed", answer, nullptr, nullptr));
                break;
            case Answer::Kind::kUserAnswer:
                if (other && other->json != answer.json) {
                    add(0, answer, 0, i, changeRow("user-changed", answer, &answer, other));
                }
                break;
            case Answer::Kind::kStorage:
                if (!other || other->json != answer.json) {
                    add(1, answer, 0, i, changeRow("storage-changed", answer, &answer, other));
                }
                break;
            case Answer::Kind::kFinding:
                if (!other)
                    add(2, answer, 0, i, changeRow("finding-went", answer, &answer, nullptr));
                break;
        }
    }
    for (size_t i = 0; i < b.size(); ++i) {
        const Answer& answer = b[i];
        if (inA.contains(keyOf(answer))) continue;
        if (answer.kind == Answer::Kind::kUser) {
            add(0, answer, 1, i, changeRow("user-added", answer, nullptr, nullptr));
        } else if (answer.kind == Answer::Kind::kFinding) {
            add(2, answer, 1, i, changeRow("finding-appeared", answer, nullptr, &answer));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Change& x, const Change& y) { return x.order < y.order; });
    Report report;
    report.headings = {"CHANGE", "USER", "WHAT", "A -> B"};
    for (Change& change : found) report.rows.push_back(std::move(change.row));
    return report;
}

}  // namespace

int runDiff(const Options& options) {
    Answers a, b;
    if (!readAnswers(options.arguments[0], &a) || !readAnswers(options.arguments[1], &b)) {
        return kUsageError;
    }
    const Report report = changes(a, b);
    if (report.rows.empty()) return kSuccess;
    fputs(render(report, options.json).c_str(), stdout);
    return kFailure;
}

}  // namespace vestro::tool
