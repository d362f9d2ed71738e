// SPDX-License-Identifier: Apache-2.0
// vestro diff A B: what changed between two snapshots. Each snapshot is shown, as --device shows
// it, in a process of its own, which writes what the library answers there to a pipe, in one
// order: the users by ID, each with its answers, then the storage, then the findings by user. The
// two streams are compared as they come, so that neither snapshot's answers are held whole.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "answers/checks.h"
#include "answers/findings.h"
#include "answers/library_answers.h"
#include "commands/command_table.h"
#include "commands/diff_command.h"
#include "commands/exit_status.h"
#include "device/snapshot.h"
#include "output/report.h"

namespace vestro::tool {
namespace {

// One answer of a snapshot: about a user (or, with none, the device), under what its JSON key
// names, as the table shows it and as JSON gives it.
struct Answer {
    enum class Kind { kUser, kUserAnswer, kStorage, kFinding };
    Kind kind = Kind::kUser;
    std::optional<int> user;
    std::string what;
    std::string cell;
    std::string json;  // as Json::write gave it
};

// What a child writes first, once its snapshot is shown: the parent starts the second child only
// then, so that two refused snapshots give one line.
constexpr char kShown = 'S';

// The child's side: each answer's fields as the length, ":" and the bytes.
class AnswerWriter {
public:
    explicit AnswerWriter(FILE* out) : out_(out) {}

    void write(Answer::Kind kind, std::optional<int> user, const std::string& what,
               const std::string& cell, const std::string& json) {
        put(std::to_string(static_cast<int>(kind)));
        put(user ? std::to_string(*user) : "");
        put(what);
        put(cell);
        put(json);
    }

    // The answers of a report's row, each field under its key ("id" aside).
    void writeRow(Answer::Kind kind, std::optional<int> user, const std::vector<Field>& row) {
        for (const Field& field : row) {
            if (field.key.empty() || field.key == "id") continue;
            write(kind, user, field.key, field.cell.value_or("-"), field.value.write());
        }
    }

private:
    void put(const std::string& field) {
        fprintf(out_, "%zu:", field.size());
        fwrite(field.data(), 1, field.size(), out_);
    }

    FILE* out_;
};

// What the shown device answers, as users, storage and check give it, written as it is asked.
void writeAnswers(const DeviceState& state, AnswerWriter* out) {
    for (int id : allUserIds(state.sources)) {
        const std::vector<UserReport> user = {askAboutUser(id)};
        const Report row = usersReport(user);
        out->write(Answer::Kind::kUser, id, "", "", "null");
        out->writeRow(Answer::Kind::kUserAnswer, id, row.makeRow(0));
        // The sources that users takes its users from.
        std::vector<std::string> sources;
        if (state.sources.recordFiles.contains(id)) sources.push_back("record file");
        if (contains(state.sources.userinfoIds, id)) sources.push_back("userinfo property");
        if (contains(state.sources.personas.ids, id)) sources.push_back("scanZelkPersonas");
        std::vector<Json> names;
        for (const std::string& source : sources) names.push_back(Json::text(source));
        out->write(Answer::Kind::kUserAnswer, id, "sources", joined(sources, ", "),
                   Json::array(std::move(names)).write());
    }
    for (const std::vector<Field>& row : storageReport(askAboutStorage()).rows) {
        out->writeRow(Answer::Kind::kStorage, std::nullopt, row);
    }
    for (const Finding& finding : runChecks(state)) {
        out->write(Answer::Kind::kFinding, finding.user, finding.check,
                   std::string(severityName(finding.severity)) + ": " + finding.message,
                   findingJson(finding).write());
    }
}

// In the child: shows the snapshot, then writes its answers to fd. Its exit status.
int answerFrom(const std::string& dir, int fd) {
    std::string why;
    DeviceState state;
    if (!enterSnapshot(dir, &why) || !readDeviceState(&state, &why)) {
        sayError(why);
        return kUsageError;
    }
    FILE* out = fdopen(fd, "w");
    if (out == nullptr || fputc(kShown, out) == EOF) return kFailure;
    AnswerWriter writer(out);
    writeAnswers(state, &writer);
    return fflush(out) == 0 && !ferror(out) ? kSuccess : kFailure;
}

// The parent's side: one child's answers as they come through its pipe.
class AnswerStream {
public:
    void open(int fd) { fd_ = fd; }
    int fd() const { return fd_; }

    // The next answer, left where it is; none at the end, or where the stream cannot be read.
    const Answer* peek() {
        if (!next_ && !bad_ && !readAnswer()) return nullptr;
        return next_ ? &*next_ : nullptr;
    }
    Answer take() {
        peek();
        Answer answer = std::move(*next_);
        next_.reset();
        return answer;
    }
    // Whether the next answer is of this kind.
    bool at(Answer::Kind kind) { return peek() != nullptr && next_->kind == kind; }
    // A byte that ended where a whole answer should have been.
    bool bad() const { return bad_; }

    // The first byte, which says that the snapshot was shown.
    bool shown() {
        char byte = 0;
        return takeBytes(1, &byte) && byte == kShown;
    }

private:
    bool fill() {
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        char block[16 * 1024];
        const ssize_t n = TEMP_FAILURE_RETRY(read(fd_, block, sizeof(block)));
        if (n <= 0) return false;
        buffer_.append(block, static_cast<size_t>(n));
        return true;
    }

    bool takeBytes(size_t size, char* into) {
        while (buffer_.size() - start_ < size) {
            if (!fill()) return false;
        }
        std::copy_n(buffer_.data() + start_, size, into);
        start_ += size;
        return true;
    }

    bool takeField(std::string* field, bool first) {
        size_t size = 0;
        for (size_t digits = 0;; ++digits) {
            char c = 0;
            if (!takeBytes(1, &c)) {
                // The end of the stream is where an answer would begin, or it is cut short.
                bad_ = !(first && digits == 0);
                return false;
            }
            if (c == ':' && digits > 0) break;
            if (c < '0' || c > '9' || digits == 10) return fail();
            size = size * 10 + static_cast<size_t>(c - '0');
        }
        field->resize(size);
        return takeBytes(size, field->data()) || fail();
    }

    bool fail() {
        bad_ = true;
        return false;
    }

    bool readAnswer() {
        std::string kind, user;
        Answer answer;
        if (!takeField(&kind, true)) return false;
        if (!takeField(&user, false) || !takeField(&answer.what, false) ||
            !takeField(&answer.cell, false) || !takeField(&answer.json, false) ||
            kind.size() != 1 || kind[0] < '0' || kind[0] > '3') {
            return fail();
        }
        answer.kind = static_cast<Answer::Kind>(kind[0] - '0');
        if (!user.empty()) answer.user = std::stoi(user);
        next_ = std::move(answer);
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
    size_t start_ = 0;
    bool bad_ = false;
    std::optional<Answer> next_;
};

// A child that shows one snapshot and writes its answers.
class Reader {
public:
    explicit Reader(const std::string& dir) : dir_(dir) {}
    ~Reader() { finish(true); }

    // Starts the child and waits until it has shown the snapshot. False where it cannot: the
    // child has said why.
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            sayError(std::string("pipe: ") + strerror(errno));
            return false;
        }
        fflush(nullptr);
        child_ = fork();
        if (child_ < 0) {
            sayError(std::string("fork: ") + strerror(errno));
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (child_ == 0) {
            close(fds[0]);
            _exit(answerFrom(dir_, fds[1]));
        }
        close(fds[1]);
        stream.open(fds[0]);
        return stream.shown() || (finish(), false);
    }

    // Closes the pipe and waits for the child. False where it did not end well, said where it was
    // not the child's own refusal; a child stopped early by the closed pipe is no failure.
    bool finish(bool stoppedEarly = false) {
        if (child_ <= 0) return ok_;
        if (stream.fd() >= 0) close(stream.fd());
        stream.open(-1);
        int status = 0;
        const pid_t ended = TEMP_FAILURE_RETRY(waitpid(child_, &status, 0));
        child_ = 0;
        if (ended < 0) {
            sayError(std::string("waitpid: ") + strerror(errno));
        } else if (WIFSIGNALED(status) && !(stoppedEarly && WTERMSIG(status) == SIGPIPE)) {
            sayError("reading the snapshot " + dir_ + " ended by " + strsignal(WTERMSIG(status)));
        } else {
            ok_ = stoppedEarly || (WIFEXITED(status) && WEXITSTATUS(status) == kSuccess);
        }
        return ok_;
    }

    AnswerStream stream;

private:
    std::string dir_;
    pid_t child_ = 0;
    bool ok_ = false;
};

// One change, as compact as its row allows: a and b as JSON gave them (empty for none).
struct Change {
    const char* change;
    std::optional<int> user;
    std::string what;
    std::string a;
    std::string b;
    std::string cell;  // the table's last: "A -> B", the finding, or "-"
};

std::vector<Field> changeRow(const Change& change) {
    auto json = [](const std::string& written) {
        return written.empty() ? Json::null() : Json::written(written);
    };
    const std::optional<int>& user = change.user;
    return {
            {"change", Json::text(change.change), change.change},
            {"user", user ? Json::number(*user) : Json::null(), user ? std::to_string(*user) : "-"},
            {"what", change.what.empty() ? Json::null() : Json::text(change.what),
             change.what.empty() ? "-" : change.what},
            {"a", json(change.a), {}},
            {"b", json(change.b), {}},
            {"", Json::null(), change.cell},
    };
}

// Compares the two streams, each in its one order, into changes: the users (added, removed, and
// each answer that differs, by ID), the storage, then the findings that went and that appeared,
// by user. False where the streams do not follow that order.
bool compare(AnswerStream* a, AnswerStream* b, std::vector<Change>* changes) {
    using Kind = Answer::Kind;
    auto skipAnswers = [](AnswerStream* stream) {
        while (stream->at(Kind::kUserAnswer)) stream->take();
    };
    // The answers of one user or of the storage, pairwise: both streams give them in one order.
    auto answers = [&](Kind kind, const char* change) {
        while (a->at(kind)) {
            const Answer x = a->take();
            if (!b->at(kind) || b->peek()->what != x.what) return false;
            const Answer y = b->take();
            if (x.json != y.json) {
                changes->push_back(
                        {change, x.user, x.what, x.json, y.json, x.cell + " -> " + y.cell});
            }
        }
        return !b->at(kind);
    };
    while (a->at(Kind::kUser) || b->at(Kind::kUser)) {
        const bool inA = a->at(Kind::kUser);
        const bool inB = b->at(Kind::kUser);
        if (inA && (!inB || a->peek()->user < b->peek()->user)) {
            changes->push_back({"user-removed", a->take().user, "", "", "", "-"});
            skipAnswers(a);
        } else if (inB && (!inA || b->peek()->user < a->peek()->user)) {
            changes->push_back({"user-added", b->take().user, "", "", "", "-"});
            skipAnswers(b);
        } else {
            a->take();
            b->take();
            if (!answers(Kind::kUserAnswer, "user-changed")) return false;
        }
    }
    if (!answers(Kind::kStorage, "storage-changed")) return false;
    // The findings a user at a time (those about no one user first): a few each.
    while (a->at(Kind::kFinding) || b->at(Kind::kFinding)) {
        const bool inA = a->at(Kind::kFinding);
        const bool inB = b->at(Kind::kFinding);
        const std::optional<int> user = !inA   ? b->peek()->user
                                        : !inB ? a->peek()->user
                                               : std::min(a->peek()->user, b->peek()->user);
        auto about = [user](AnswerStream* stream) {
            std::vector<Answer> found;
            while (stream->at(Kind::kFinding) && stream->peek()->user == user) {
                found.push_back(stream->take());
            }
            return found;
        };
        const std::vector<Answer> fromA = about(a);
        const std::vector<Answer> fromB = about(b);
        auto holds = [](const std::vector<Answer>& findings, const Answer& finding) {
            return std::any_of(findings.begin(), findings.end(), [&finding](const Answer& other) {
                return other.json == finding.json;
            });
        };
        for (const Answer& finding : fromA) {
            if (holds(fromB, finding)) continue;
            changes->push_back(
                    {"finding-went", user, finding.what, finding.json, "", finding.cell});
        }
        for (const Answer& finding : fromB) {
            if (holds(fromA, finding)) continue;
            changes->push_back(
                    {"finding-appeared", user, finding.what, "", finding.json, finding.cell});
        }
    }
    return a->peek() == nullptr && b->peek() == nullptr && !a->bad() && !b->bad();
}

}  // namespace

int runDiff(const Options& options) {
    Reader a(options.arguments[0]);
    if (!a.start()) return kUsageError;
    Reader b(options.arguments[1]);
    if (!b.start()) return kUsageError;
    std::vector<Change> changes;
    const bool compared = compare(&a.stream, &b.stream, &changes);
    // Where the comparison stopped early, a child may still be writing: the closed pipe ends it.
    const bool aEnded = a.finish(!compared);
    const bool bEnded = b.finish(!compared);
    if (!compared || !aEnded || !bEnded) {
        if (aEnded && bEnded) sayError("the answers of the two snapshots cannot be compared");
        return kUsageError;
    }
    if (changes.empty()) return kSuccess;
    Report report;
    report.headings = {"CHANGE", "USER", "WHAT", "A -> B"};
    report.madeRows = changes.size();
    report.makeRow = [&changes](size_t i) { return changeRow(changes[i]); };
    print(report, options.json, stdout);
    return kFailure;
}

}  // namespace vestro::tool
