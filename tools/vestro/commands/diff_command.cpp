// SPDX-License-Identifier: Apache-2.0
// vestro diff A B: what changed between two snapshots. Each snapshot is shown, as --device shows
// it, in a child process of its own, which writes what the library answers there to a pipe, in one
// order: the users by ID, each with its answers, then the storage, then the findings by user. The
// parent merges the two streams and writes each change as it finds it: it holds the next answer of
// each child and the findings of one user, never a list of changes nor a snapshot's answers.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/checks.h"
#include "answers/findings.h"
#include "answers/library_answers.h"
#include "commands/command_table.h"
#include "commands/diff_command.h"
#include "commands/exit_status.h"
#include "commands/fleet_runner.h"
#include "device/snapshot.h"
#include "output/printable.h"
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

// The wire from a child to the parent. A line "shown" once the snapshot is shown (the parent
// starts the second child only then, so that two refused snapshots give one line), one line an
// answer, and a line "end" after the last. An answer's line is five fields apart by tabs: the
// kind's name, the user (empty for none), what, the cell and the JSON. Within a field a backslash
// is written \\, a tab \t and a newline \n, so that no field holds a tab and no line a newline.
constexpr char kShownLine[] = "shown";
constexpr char kEndLine[] = "end";
constexpr const char* kKindNames[] = {"user", "answer", "storage", "finding"};
constexpr size_t kFields = 5;

void appendEscaped(std::string_view field, std::string* line) {
    for (char c : field) {
        if (c == '\\') {
            *line += "\\\\";
        } else if (c == '\t') {
            *line += "\\t";
        } else if (c == '\n') {
            *line += "\\n";
        } else {
            *line += c;
        }
    }
}

// The escapes of appendEscaped undone; false for a backslash that begins none of them.
bool unescaped(std::string_view field, std::string* text) {
    text->clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            *text += field[i];
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\':
                *text += '\\';
                break;
            case 't':
                *text += '\t';
                break;
            case 'n':
                *text += '\n';
                break;
            default:
                return false;
        }
    }
    return true;
}

std::string answerLine(const Answer& answer) {
    std::string line = kKindNames[static_cast<int>(answer.kind)];
    line += '\t';
    if (answer.user) line += std::to_string(*answer.user);
    for (const std::string* field : {&answer.what, &answer.cell, &answer.json}) {
        line += '\t';
        appendEscaped(*field, &line);
    }
    return line + '\n';
}

bool parseUser(std::string_view field, std::optional<int>* user) {
    if (field.empty()) return true;
    int id = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), id);
    if (error != std::errc() || end != field.data() + field.size()) return false;
    *user = id;
    return true;
}

// An answer's line, its line end taken off. False where it is not one.
bool parseAnswerLine(std::string_view line, Answer* answer) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (fields.size() != kFields) return false;
    const auto* kind = std::find(std::begin(kKindNames), std::end(kKindNames), fields[0]);
    if (kind == std::end(kKindNames)) return false;
    answer->kind = static_cast<Answer::Kind>(kind - std::begin(kKindNames));
    return parseUser(fields[1], &answer->user) && unescaped(fields[2], &answer->what) &&
           unescaped(fields[3], &answer->cell) && unescaped(fields[4], &answer->json);
}

// The child's side: the answers of the shown device, as users, storage and check give them,
// written as they are asked.
class AnswerWriter {
public:
    explicit AnswerWriter(FILE* out) : out_(out) {}

    void write(const Answer& answer) { fputs(answerLine(answer).c_str(), out_); }

    // The answers of a report's row, each field under its key ("id" aside).
    void writeRow(Answer::Kind kind, std::optional<int> user, const std::vector<Field>& row) {
        for (const Field& field : row) {
            if (field.key.empty() || field.key == "id") continue;
            write({kind, user, field.key, field.cell.value_or("-"), field.value.write()});
        }
    }

    void writeUsers(const DeviceState& state) {
        for (int id : allUserIds(state.sources)) {
            const std::vector<UserReport> user = {askAboutUser(id)};
            write({Answer::Kind::kUser, id, "", "", "null"});
            writeRow(Answer::Kind::kUserAnswer, id, usersReport(user).makeRow(0));
            // The sources that users takes its users from.
            std::vector<std::string> sources;
            if (state.sources.recordFiles.contains(id)) sources.push_back("record file");
            if (contains(state.sources.userinfoIds, id)) sources.push_back("userinfo property");
            if (contains(state.sources.personas.ids, id)) sources.push_back("scanZelkPersonas");
            std::vector<Json> names;
            for (const std::string& source : sources) names.push_back(Json::text(source));
            write({Answer::Kind::kUserAnswer, id, "sources", joined(sources, ", "),
                   Json::array(std::move(names)).write()});
        }
    }

    void writeStorage() {
        for (const std::vector<Field>& row : storageReport(askAboutStorage()).rows) {
            writeRow(Answer::Kind::kStorage, std::nullopt, row);
        }
    }

    void writeFindings(const DeviceState& state) {
        for (const Finding& finding : runChecks(state)) {
            write({Answer::Kind::kFinding, finding.user, finding.check,
                   std::string(severityName(finding.severity)) + ": " + finding.message,
                   findingJson(finding).write()});
        }
    }

private:
    FILE* out_;
};

// In the child: shows the snapshot, then writes its answers to out. Its exit status.
int answerFrom(const std::string& dir, FILE* out) {
    std::string why;
    DeviceState state;
    if (!enterSnapshot(dir, &why) || !readDeviceState(&state, &why)) {
        sayError(why);
        return kUsageError;
    }
    if (fprintf(out, "%s\n", kShownLine) < 0) return kFailure;
    AnswerWriter writer(out);
    writer.writeUsers(state);
    writer.writeStorage();
    writer.writeFindings(state);
    fprintf(out, "%s\n", kEndLine);
    return kSuccess;
}

// A child process that shows one snapshot and writes its answers, and the parent's side of its
// pipe: the answers as they come, one at a time.
class SnapshotChild {
public:
    explicit SnapshotChild(std::string dir) : dir_(std::move(dir)) {}
    ~SnapshotChild() {
        finish();
        free(line_);
    }
    SnapshotChild(const SnapshotChild&) = delete;
    SnapshotChild& operator=(const SnapshotChild&) = delete;

    // Starts the child and waits until it has shown the snapshot. False where it cannot: the child
    // has said why.
    bool start() {
        if (!child_.start([this](FILE* out) { return answerFrom(dir_, out); })) return false;
        if (child_.output() != nullptr && readLine() &&
            std::string_view(line_, length_) == kShownLine) {
            return true;
        }
        finish();
        return false;
    }

    // The next answer, left where it is; none after the last, or where the stream is broken.
    const Answer* peek() {
        if (!next_ && !ended_) readAnswer();
        return next_ ? &*next_ : nullptr;
    }
    // The next answer where it is of this kind.
    const Answer* peek(Answer::Kind kind) {
        const Answer* answer = peek();
        return answer != nullptr && answer->kind == kind ? answer : nullptr;
    }
    Answer take() {
        peek();
        Answer answer = std::move(*next_);
        next_.reset();
        return answer;
    }
    // A stream that ended without its last line, or held a line that is not an answer.
    bool broken() const { return broken_; }
    // Whether the stream reached its last line.
    bool atTheEnd() { return peek() == nullptr && !broken_; }

    // Closes the pipe and waits for the child. False where it did not end well, said where it was
    // not the child's own refusal. A child whose answers were not all read is ended here, unsaid.
    bool finish() {
        if (finished_) return ok_;
        finished_ = true;
        ok_ = child_.finish(!ended_, "reading the snapshot " + printable(dir_)) == kSuccess;
        return ok_;
    }

private:
    // The next line, its end taken off. False at the end of the stream, where it is also ended.
    bool readLine() {
        const ssize_t read = getline(&line_, &lineSize_, child_.output());
        if (read <= 0 || line_[read - 1] != '\n') {
            ended_ = true;
            broken_ = true;
            return false;
        }
        length_ = static_cast<size_t>(read) - 1;
        return true;
    }

    void readAnswer() {
        if (!readLine()) return;
        const std::string_view line(line_, length_);
        if (line == kEndLine) {
            ended_ = true;
            return;
        }
        Answer answer;
        if (!parseAnswerLine(line, &answer)) {
            broken_ = true;
            return;
        }
        next_ = std::move(answer);
    }

    std::string dir_;
    Child child_;
    char* line_ = nullptr;
    size_t lineSize_ = 0;
    size_t length_ = 0;
    std::optional<Answer> next_;
    bool ended_ = false;   // the last line, or the stream's end, was read
    bool broken_ = false;  // the stream ended without its last line, or a line was no answer
    bool finished_ = false;
    bool ok_ = false;
};

// One change: a and b as JSON gave them (empty for none).
struct Change {
    const char* change;
    std::optional<int> user;
    std::string what;
    std::string a;
    std::string b;
    std::string cell;  // the table's last: "A -> B", the finding, or "-"
};

constexpr const char* kChangeNames[] = {"user-added",      "user-removed",     "user-changed",
                                        "storage-changed", "finding-appeared", "finding-went"};

// The widths of the table's columns but the last, each that of the widest value it can hold, so
// that a row is written as soon as it is found: the longest change's name, the longest ID an int
// prints, and the longest key that users and storage give, "sources", or check's name.
std::vector<size_t> changeColumnWidths() {
    size_t change = strlen("CHANGE");
    for (const char* name : kChangeNames) change = std::max(change, strlen(name));
    const size_t user = std::to_string(std::numeric_limits<int>::min()).size();
    size_t what = strlen("sources");
    auto widen = [&what](const std::vector<Field>& row) {
        for (const Field& field : row) what = std::max(what, field.key.size());
    };
    const std::vector<UserReport> anyUser = {UserReport{}};
    widen(usersReport(anyUser).makeRow(0));
    for (const std::vector<Field>& row : storageReport(StorageReport{}).rows) widen(row);
    for (const Check& check : allChecks()) what = std::max(what, strlen(check.name));
    return {change, user, what};
}

// Writes each change as it is found, as a table or as JSON.
class ChangeWriter {
public:
    ChangeWriter(bool json, FILE* out)
        : rows_({"CHANGE", "USER", "WHAT", "A -> B"}, changeColumnWidths(), json, out) {}

    void write(const Change& change) {
        auto json = [](const std::string& written) {
            return written.empty() ? Json::null() : Json::written(written);
        };
        const std::optional<int>& user = change.user;
        rows_.write({
                {"change", Json::text(change.change), change.change},
                {"user", user ? Json::number(*user) : Json::null(),
                 user ? std::to_string(*user) : "-"},
                {"what", change.what.empty() ? Json::null() : Json::text(change.what),
                 change.what.empty() ? "-" : change.what},
                {"a", json(change.a), {}},
                {"b", json(change.b), {}},
                {"", Json::null(), change.cell},
        });
    }

    void finish() { rows_.finish(); }
    size_t written() const { return rows_.rows(); }
    bool failed() const { return rows_.failed(); }

private:
    RowWriter rows_;
};

// The findings of one list that the other does not match, in their order, each finding of the
// other matching one at most: one listed twice in one and once in the other is left over once.
std::vector<const Answer*> unmatched(const std::vector<Answer>& from,
                                     const std::vector<Answer>& other) {
    std::map<std::string_view, size_t> left;
    for (const Answer& finding : other) ++left[finding.json];
    std::vector<const Answer*> over;
    for (const Answer& finding : from) {
        const auto match = left.find(finding.json);
        if (match != left.end() && match->second > 0) {
            --match->second;
        } else {
            over.push_back(&finding);
        }
    }
    return over;
}

// The comparison of two snapshots' answers, each stream in its one order, written as it goes: the
// users (added, removed, and each answer that differs, by ID), the storage, then the findings that
// went and that appeared, by user.
class Comparison {
public:
    Comparison(SnapshotChild* a, SnapshotChild* b, ChangeWriter* out) : a_(a), b_(b), out_(out) {}

    // False where the streams do not follow that order or break off, or the output fails.
    bool run() {
        return compareUsers() && compareAnswers(Answer::Kind::kStorage, "storage-changed") &&
               compareFindings() && a_->atTheEnd() && b_->atTheEnd();
    }

private:
    // Whether to go on: neither stream broken, the output not failed.
    bool going() const { return !a_->broken() && !b_->broken() && !out_->failed(); }

    void skipUserAnswers(SnapshotChild* child) {
        while (child->peek(Answer::Kind::kUserAnswer) != nullptr) child->take();
    }

    // The next answer of this kind of each stream, or none where the next is of another kind.
    // False where the comparison cannot go on.
    bool next(Answer::Kind kind, const Answer** x, const Answer** y) {
        *x = a_->peek(kind);
        *y = b_->peek(kind);
        return going();
    }

    bool compareUsers() {
        const Answer *x, *y;
        while (next(Answer::Kind::kUser, &x, &y) && (x != nullptr || y != nullptr)) {
            if (y == nullptr || (x != nullptr && x->user < y->user)) {
                out_->write({"user-removed", a_->take().user, "", "", "", "-"});
                skipUserAnswers(a_);
            } else if (x == nullptr || y->user < x->user) {
                out_->write({"user-added", b_->take().user, "", "", "", "-"});
                skipUserAnswers(b_);
            } else {
                a_->take();
                b_->take();
                if (!compareAnswers(Answer::Kind::kUserAnswer, "user-changed")) return false;
            }
        }
        return going();
    }

    // The answers of one user or of the storage, pairwise: both streams give them in one order.
    bool compareAnswers(Answer::Kind kind, const char* change) {
        const Answer *x, *y;
        while (next(kind, &x, &y) && x != nullptr && y != nullptr) {
            if (x->what != y->what) return false;
            if (x->json != y->json) {
                out_->write(
                        {change, x->user, x->what, x->json, y->json, x->cell + " -> " + y->cell});
            }
            a_->take();
            b_->take();
        }
        // Both at their last.
        return going() && x == y;
    }

    // The findings a user at a time (those about no one user first): a few each.
    bool compareFindings() {
        const Answer *x, *y;
        while (next(Answer::Kind::kFinding, &x, &y) && (x != nullptr || y != nullptr)) {
            const std::optional<int> user = x == nullptr   ? y->user
                                            : y == nullptr ? x->user
                                                           : std::min(x->user, y->user);
            const std::vector<Answer> fromA = findingsAbout(a_, user);
            const std::vector<Answer> fromB = findingsAbout(b_, user);
            for (const Answer* finding : unmatched(fromA, fromB)) {
                out_->write(
                        {"finding-went", user, finding->what, finding->json, "", finding->cell});
            }
            for (const Answer* finding : unmatched(fromB, fromA)) {
                out_->write({"finding-appeared", user, finding->what, "", finding->json,
                             finding->cell});
            }
        }
        return going();
    }

    static std::vector<Answer> findingsAbout(SnapshotChild* child, std::optional<int> user) {
        std::vector<Answer> found;
        for (const Answer* next;
             (next = child->peek(Answer::Kind::kFinding)) != nullptr && next->user == user;) {
            found.push_back(child->take());
        }
        return found;
    }

    SnapshotChild* a_;
    SnapshotChild* b_;
    ChangeWriter* out_;
};

}  // namespace

int runDiff(const Options& options) {
    SnapshotChild a(options.arguments[0]);
    if (!a.start()) return kUsageError;
    SnapshotChild b(options.arguments[1]);
    if (!b.start()) return kUsageError;
    ChangeWriter changes(options.json, stdout);
    const bool compared = Comparison(&a, &b, &changes).run();
    const bool aEnded = a.finish();
    const bool bEnded = b.finish();
    // Said once, where standard output is checked, with diff's status for it.
    if (changes.failed()) return kUsageError;
    if (!compared || !aEnded || !bEnded) {
        if (aEnded && bEnded) sayError("the answers of the two snapshots cannot be compared");
        return kUsageError;
    }
    changes.finish();
    return changes.written() == 0 ? kSuccess : kFailure;
}

}  // namespace vestro::tool
