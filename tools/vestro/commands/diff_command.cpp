// SPDX-License-Identifier: Apache-2.0
// vestro diff A B: what changed between two snapshots. Each snapshot is shown, as --device shows
// it, in a child process of its own, which writes what the library answers there to a pipe, in one
// order: the users by ID, each with its answers, then the storage, then the findings by user. The
// parent merges the two streams and writes each change as it finds it: it holds the next answer of
// each child and the findings of one user, never a list of changes nor a snapshot's answers.
// diff -r pairs the snapshots of two directories by name and compares each pair so in a child of
// the fleet runner, which writes the pair's rows as lines for the parent to put in their place.

#include <android-base/unique_fd.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <memory>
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
#include "commands/fleet_run.h"
#include "commands/fleet_runner.h"
#include "device/device.h"
#include "device/failure.h"
#include "device/snapshot.h"
#include "output/printable.h"
#include "output/report.h"

namespace vestro::tool {
namespace {

using android::base::unique_fd;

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
// starts the second child only then, so that two refused snapshots give one line), followed by a
// tab and the build fingerprint where the snapshot's properties give one, or a line "refused", a
// tab and why, where it cannot be shown; one line an
// answer, and a line "end" after the last. An answer's line is five fields apart by tabs: the
// kind's name, the user (empty for none), what, the cell and the JSON. Within a field a backslash
// is written \\, a tab \t and a newline \n, so that no field holds a tab and no line a newline.
constexpr char kShownLine[] = "shown";
constexpr char kEndLine[] = "end";
constexpr char kRefusedLine[] = "refused";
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

// The line that says the snapshot is shown, with its build fingerprint.
std::string shownLine(const ShownSnapshot& shown) {
    std::string line = kShownLine;
    for (const Property& property : shown.identity) {
        if (property.key != kFingerprintProperty) continue;
        line += '\t';
        appendEscaped(property.value, &line);
    }
    return line + '\n';
}

// In the child: shows the snapshot, then writes its answers to out. Its exit status.
int answerFrom(const std::string& dir, FILE* out) {
    std::string why;
    ShownSnapshot shown;
    DeviceState state;
    if (!enterSnapshot(dir, &why, &shown, "diff") || !readDeviceState(&state, &why)) {
        std::string line = std::string(kRefusedLine) + '\t';
        appendEscaped(why, &line);
        fputs((line + '\n').c_str(), out);
        return kTrouble;
    }
    if (fputs(shownLine(shown).c_str(), out) < 0) return kTrouble;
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

    // Starts the child. False where it cannot, said in one line.
    bool start() {
        return child_.start([this](FILE* out) { return answerFrom(dir_, out); });
    }

    // Waits until the child has shown the snapshot. False where it has not, said in one line.
    bool shown() {
        if (child_.output() != nullptr && readLine()) {
            const std::string_view line(line_, length_);
            if (readShownLine(line)) return true;
            const std::string prefix = std::string(kRefusedLine) + '\t';
            if (line.starts_with(prefix)) unescaped(line.substr(prefix.size()), &refusal_);
        }
        finish();
        if (!refusal_.empty()) sayError(refusal_);
        return false;
    }

    // Why the snapshot could not be shown, where it was refused.
    const std::string& refusal() const { return refusal_; }

    const std::string& dir() const { return dir_; }
    // The snapshot's build fingerprint, where its properties give one.
    const std::optional<std::string>& fingerprint() const { return fingerprint_; }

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

    bool readShownLine(std::string_view line) {
        if (line == kShownLine) return true;
        const std::string prefix = std::string(kShownLine) + '\t';
        if (!line.starts_with(prefix)) return false;
        std::string fingerprint;
        if (!unescaped(line.substr(prefix.size()), &fingerprint)) return false;
        fingerprint_ = std::move(fingerprint);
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
    std::optional<std::string> fingerprint_;
    std::string refusal_;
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

// The row that names the two snapshots of a pair, before its first change.
constexpr char kCompared[] = "compared";
// The kinds of change, in the order a summary lists them: those that the comparison of two
// snapshots gives, then those of diff -r alone.
constexpr const char* kChangeNames[] = {
        "user-added",       "user-removed", "user-changed",       "storage-changed",
        "finding-appeared", "finding-went", "snapshot-only-in-a", "snapshot-only-in-b",
};
constexpr size_t kPairChangeKinds = 6;

// How many changes of each kind, in kChangeNames' order.
using ChangeCounts = std::array<size_t, std::size(kChangeNames)>;

size_t changeIndex(std::string_view change) {
    return std::find(std::begin(kChangeNames), std::end(kChangeNames), change) -
           std::begin(kChangeNames);
}

// How a run writes its changes.
struct DiffLayout {
    Format format = Format::kTable;
    bool summary = false;    // a count of each kind of change instead of the changes
    bool recursive = false;  // diff -r: every row names its pair's entry, the table in a column
    size_t entryWidth = 0;   // under -r, the widest entry name as the table shows it
    TableStyle style;        // -n and -o, for the table of a pair's changes or of the summary
};

// The widths of the table's columns but the last, each that of the widest value it can hold, so
// that a row is written as soon as it is found: the entry's name under -r, the longest change's
// name, the longest ID an int prints, and the longest key that users and storage give, "sources",
// or check's name.
std::vector<size_t> changeColumnWidths(const DiffLayout& layout) {
    size_t change = std::max(strlen("CHANGE"), strlen(kCompared));
    const size_t kinds = layout.recursive ? std::size(kChangeNames) : kPairChangeKinds;
    for (size_t i = 0; i < kinds; ++i) change = std::max(change, strlen(kChangeNames[i]));
    const size_t user = std::to_string(std::numeric_limits<int>::min()).size();
    size_t what = strlen("sources");
    auto widen = [&what](const std::vector<Field>& row) {
        for (const Field& field : row) what = std::max(what, field.key.size());
    };
    const std::vector<UserReport> anyUser = {UserReport{}};
    widen(usersReport(anyUser).makeRow(0));
    for (const std::vector<Field>& row : storageReport(StorageReport{}).rows) widen(row);
    for (const Check& check : allChecks()) what = std::max(what, strlen(check.name));
    if (!layout.recursive) return {change, user, what};
    return {std::max(strlen("SNAPSHOT"), layout.entryWidth), change, user, what};
}

constexpr const char* kChangeHeadings[] = {"CHANGE", "USER", "WHAT", "A -> B"};
constexpr const char* kSummaryHeadings[] = {"CHANGE", "CHANGES", "SNAPSHOTS"};

std::vector<std::string> changeHeadings(const DiffLayout& layout) {
    std::vector<std::string> headings(std::begin(kChangeHeadings), std::end(kChangeHeadings));
    if (layout.recursive) headings.insert(headings.begin(), "SNAPSHOT");
    return headings;
}

// The style of the table of changes: under -r, the entry's column first.
TableStyle changeStyle(const DiffLayout& layout) {
    return layout.recursive ? afterSnapshot(layout.style) : layout.style;
}

// The snapshot's directory and fingerprint, as the compared row names them: as JSON, and in the
// table "A (F)", "-" for no fingerprint.
Json sideJson(const SnapshotChild& side) {
    const std::optional<std::string>& fingerprint = side.fingerprint();
    return Json::object()
            .add("dir", Json::text(side.dir()))
            .add("fingerprint", fingerprint ? Json::text(*fingerprint) : Json::null());
}

std::string sideCell(const SnapshotChild& side) {
    const std::optional<std::string>& fingerprint = side.fingerprint();
    return printable(side.dir()) + " (" + (fingerprint ? printable(*fingerprint) : "-") + ")";
}

Change comparedChange(const SnapshotChild& a, const SnapshotChild& b) {
    return {kCompared,           std::nullopt,        "",
            sideJson(a).write(), sideJson(b).write(), sideCell(a) + " -> " + sideCell(b)};
}

// Writes each change as it is found, as a table or as JSON, or counts them for a summary. Under
// -r, the changes of each pair name its entry, and a pair's child writes each row as a line for
// the parent to put in its place (asLines).
class ChangeWriter {
public:
    ChangeWriter(const DiffLayout& layout, FILE* out, bool asLines = false)
        : layout_(layout),
          rows_(changeHeadings(layout), changeColumnWidths(layout), layout.format, out,
                changeStyle(layout)),
          out_(out),
          asLines_(asLines) {}

    // The pair whose changes follow, and its compared row, written before its first change.
    void startPair(std::optional<std::string> entry, std::optional<Change> compared) {
        entry_ = std::move(entry);
        compared_ = std::move(compared);
        pairCounts_ = {};
    }

    void write(const Change& change) {
        const size_t kind = changeIndex(change.change);
        if (kind < pairCounts_.size()) ++pairCounts_[kind];
        ++changes_;
        if (layout_.summary) return;
        if (compared_) {
            writeRow(*compared_);
            compared_.reset();
        }
        writeRow(change);
    }

    // Under -r, a row for the entry whose snapshot was refused, and why. Returns the status of
    // trouble.
    int refused(const std::optional<std::string>& entry, const std::string& why) {
        if (!layout_.recursive || layout_.summary || !entry || why.empty()) return kTrouble;
        writeFields({{"snapshot", Json::text(*entry), printable(*entry)},
                     {"error", Json::text(why), "error: " + why}});
        return kTrouble;
    }

    // How many changes of each kind the pair gave.
    const ChangeCounts& pairCounts() const { return pairCounts_; }
    void finish() {
        if (!layout_.summary && !asLines_) rows_.finish();
    }
    size_t changes() const { return changes_; }
    bool failed() const { return rows_.failed(); }

private:
    void writeRow(const Change& change) {
        auto json = [](const std::string& written) {
            return written.empty() ? Json::null() : Json::written(written);
        };
        const std::optional<int>& user = change.user;
        std::optional<std::string> entryCell;
        if (layout_.recursive) entryCell = entry_ ? printable(*entry_) : "-";
        const std::vector<Field> row = {
                {"snapshot", entry_ ? Json::text(*entry_) : Json::null(), entryCell},
                {"change", Json::text(change.change), change.change},
                {"user", user ? Json::number(*user) : Json::null(),
                 user ? std::to_string(*user) : "-"},
                {"what", change.what.empty() ? Json::null() : Json::text(change.what),
                 change.what.empty() ? "-" : change.what},
                {"a", json(change.a), {}},
                {"b", json(change.b), {}},
                {"", Json::null(), change.cell},
        };
        writeFields(row);
    }

    void writeFields(const std::vector<Field>& row) {
        if (!asLines_) return rows_.write(row);
        fputs((rows_.render(row) + '\n').c_str(), out_);
    }

    DiffLayout layout_;
    RowWriter rows_;
    FILE* out_;
    bool asLines_;
    std::optional<std::string> entry_;
    std::optional<Change> compared_;
    ChangeCounts pairCounts_ = {};
    size_t changes_ = 0;
};

// A pair's counts of each kind on one line, for its child to hand to the parent.
std::string countsLine(const ChangeCounts& counts) {
    std::string line;
    for (size_t count : counts) line += (line.empty() ? "" : " ") + std::to_string(count);
    return line + '\n';
}

// The changes of every pair, counted by kind: how many, and in how many pairs.
class ChangeSummary {
public:
    // The counts that countsLine() gave; false where the line is none.
    bool add(std::string_view line) {
        ChangeCounts pair = {};
        for (size_t& count : pair) {
            const auto [end, error] =
                    std::from_chars(line.data(), line.data() + line.size(), count);
            if (error != std::errc()) return false;
            line.remove_prefix(end - line.data());
            if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
        }
        if (!line.empty()) return false;
        add(pair);
        return true;
    }

    void add(const ChangeCounts& pair) {
        for (size_t kind = 0; kind < pair.size(); ++kind) {
            changes_[kind] += pair[kind];
            if (pair[kind] > 0) ++snapshots_[kind];
        }
    }

    // A row a kind of change that was found: a table of none shows nothing.
    void print(Format format, const TableStyle& style, FILE* out) const {
        Report report;
        for (size_t kind = 0; kind < changes_.size(); ++kind) {
            if (changes_[kind] == 0) continue;
            const auto count = [](size_t n) {
                return Field{"", Json::number(static_cast<int64_t>(n)), std::to_string(n)};
            };
            Field changes = count(changes_[kind]);
            changes.key = "changes";
            Field snapshots = count(snapshots_[kind]);
            snapshots.key = "snapshots";
            report.rows.push_back({{"change", Json::text(kChangeNames[kind]), kChangeNames[kind]},
                                   changes,
                                   snapshots});
        }
        report.headings.assign(std::begin(kSummaryHeadings), std::end(kSummaryHeadings));
        DeviceAnswers(format, out, style).write(report);
    }

private:
    ChangeCounts changes_ = {};
    ChangeCounts snapshots_ = {};
};

// A user's flags, attributes and kinds, from its answers (the rest passed over), for the change
// that adds or removes it: as JSON an object of them, in the table "flags F attributes A kinds K".
constexpr const char* kAddedUserAnswers[] = {"flags", "attributes", "kinds"};

Change userChange(const char* change, std::optional<int> user, SnapshotChild* child, bool inA) {
    Json shown = Json::object();
    std::string cell;
    while (child->peek(Answer::Kind::kUserAnswer) != nullptr) {
        const Answer answer = child->take();
        if (std::find(std::begin(kAddedUserAnswers), std::end(kAddedUserAnswers), answer.what) ==
            std::end(kAddedUserAnswers)) {
            continue;
        }
        shown.add(answer.what, Json::written(answer.json));
        cell += (cell.empty() ? "" : " ") + answer.what + " " + answer.cell;
    }
    std::string json = shown.write();
    return {change, user, "", inA ? json : "", inA ? "" : json, cell.empty() ? "-" : cell};
}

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
                const std::optional<int> user = a_->take().user;
                out_->write(userChange("user-removed", user, a_, true));
            } else if (x == nullptr || y->user < x->user) {
                const std::optional<int> user = b_->take().user;
                out_->write(userChange("user-added", user, b_, false));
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

// Compares the snapshots in the directories a and b, and writes their changes, the entry's under
// -r. The exit status: a difference, or trouble where a snapshot cannot be shown, the answers
// cannot be compared or the output fails.
int comparePair(const std::string& a, const std::string& b, std::optional<std::string> entry,
                ChangeWriter* changes) {
    // Both are shown at once; where the first is refused, the second is ended unsaid.
    SnapshotChild before(a);
    if (!before.start()) return changes->refused(entry, before.refusal());
    SnapshotChild after(b);
    const bool afterStarted = after.start();
    if (!before.shown()) return changes->refused(entry, before.refusal());
    if (!afterStarted || !after.shown()) return changes->refused(entry, after.refusal());
    changes->startPair(std::move(entry), comparedChange(before, after));
    const bool compared = Comparison(&before, &after, changes).run();
    const bool beforeEnded = before.finish();
    const bool afterEnded = after.finish();
    // Said once, where standard output is checked, with diff's status for it.
    if (changes->failed()) return kTrouble;
    if (!compared || !beforeEnded || !afterEnded) {
        if (beforeEnded && afterEnded) {
            sayError("the answers of the two snapshots cannot be compared");
        }
        return kTrouble;
    }
    const ChangeCounts& counts = changes->pairCounts();
    return std::all_of(counts.begin(), counts.end(), [](size_t n) { return n == 0; }) ? kSuccess
                                                                                      : kFound;
}

// An entry of diff -r: a name, and whether each side holds a snapshot by it.
struct Entry {
    std::string name;
    bool inA = false;
    bool inB = false;
};

// The snapshots of a directory of them, in name order: the names of the directories in it (a link
// to one too: the directory is the caller's to lay out), those that begin with "." aside (a
// snapshot being written beside its directory is one).
bool snapshotNames(const std::string& dir, std::vector<std::string>* names, std::string* why) {
    // The side as the command line gave it.
    const std::string named = "diff -r " + quoted(dir);
    unique_fd opened = openGiven(dir);
    if (!opened.ok()) return fail(why, named);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(android::base::Fdopendir(std::move(opened)),
                                                closedir);
    if (!listing) return fail(why, named);
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        struct stat st;
        if (name.starts_with('.') || fstatat(dirfd(listing.get()), entry->d_name, &st, 0) != 0 ||
            !S_ISDIR(st.st_mode)) {
            errno = 0;
            continue;
        }
        names->emplace_back(name);
    }
    if (errno != 0) return fail(why, named);
    std::sort(names->begin(), names->end());
    return true;
}

// The entries of both sides, paired by name, in name order.
bool pairedEntries(const std::string& a, const std::string& b, std::vector<Entry>* entries,
                   std::string* why) {
    std::vector<std::string> inA, inB;
    if (!snapshotNames(a, &inA, why) || !snapshotNames(b, &inB, why)) return false;
    for (size_t i = 0, j = 0; i < inA.size() || j < inB.size();) {
        const bool takeA = j == inB.size() || (i < inA.size() && inA[i] <= inB[j]);
        const bool takeB = i == inA.size() || (j < inB.size() && inB[j] <= inA[i]);
        entries->push_back({takeA ? inA[i] : inB[j], takeA, takeB});
        i += takeA;
        j += takeB;
    }
    return true;
}

std::string entryPath(const std::string& dir, const std::string& name) {
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// In a pair's child: the entry's changes, a line each (or its counts, for a summary). Its exit
// status.
int diffEntry(const Options& options, const DiffLayout& layout, const Entry& entry, FILE* out) {
    ChangeWriter changes(layout, out, true);
    const std::string a = entryPath(options.arguments[0], entry.name);
    const std::string b = entryPath(options.arguments[1], entry.name);
    int status = kFound;
    if (entry.inA && entry.inB) {
        status = comparePair(a, b, entry.name, &changes);
    } else {
        changes.startPair(entry.name, std::nullopt);
        changes.write({entry.inA ? "snapshot-only-in-a" : "snapshot-only-in-b", std::nullopt, "",
                       entry.inA ? Json::object().add("dir", Json::text(a)).write() : "",
                       entry.inB ? Json::object().add("dir", Json::text(b)).write() : "",
                       printable(entry.inA ? a : b)});
    }
    if (layout.summary && status != kTrouble) {
        fputs(countsLine(changes.pairCounts()).c_str(), out);
    }
    return fflush(out) == 0 && !ferror(out) ? status : kTrouble;
}

// The style that -n and -o ask for, of the table of changes or of the summary.
bool diffStyle(const Options& options, TableStyle* style, std::string* why) {
    const CommandColumns columns = diffColumns();
    return tableStyle(options, options.summary ? columns.summary : columns.table, style, why);
}

// diff -r A B: the snapshots of A and B paired by name, each pair compared in a child of its own,
// their changes written in name order.
int diffEntries(const Options& options) {
    std::vector<Entry> entries;
    std::string why;
    if (!pairedEntries(options.arguments[0], options.arguments[1], &entries, &why)) {
        sayError(why);
        return kTrouble;
    }
    DiffLayout layout = {.format = outputFormat(options),
                         .summary = options.summary,
                         .recursive = true,
                         .style = {}};
    if (!diffStyle(options, &layout.style, &why)) return usageError(*options.command, why);
    for (const Entry& entry : entries) {
        layout.entryWidth = std::max(layout.entryWidth, shownWidth(printable(entry.name)));
    }
    RowWriter rows(changeHeadings(layout), changeColumnWidths(layout), layout.format, stdout,
                   changeStyle(layout));
    ChangeSummary summary;
    const int status = runEach(
            entries.size(), options.jobs != 0 ? options.jobs : availableProcessors(),
            [&](size_t i, FILE* out) { return diffEntry(options, layout, entries[i], out); },
            [&](size_t, std::string_view line) {
                if (layout.summary) return summary.add(line);
                rows.writeRendered(line);
                return !rows.failed();
            },
            [&](size_t i) { return "comparing the snapshots " + printable(entries[i].name); },
            // A pair's snapshots are each shown in a child of their own; their comparison needs
            // none.
            false);
    if (rows.failed()) return kTrouble;
    if (layout.summary) {
        summary.print(layout.format, layout.style, stdout);
    } else {
        rows.finish();
    }
    return status;
}

}  // namespace

CommandColumns diffColumns() {
    return {{std::begin(kChangeHeadings), std::end(kChangeHeadings)},
            {std::begin(kSummaryHeadings), std::end(kSummaryHeadings)}};
}

int runDiff(const Options& options) {
    if (options.recursive) return diffEntries(options);
    DiffLayout layout = {.format = outputFormat(options), .summary = options.summary, .style = {}};
    std::string why;
    if (!diffStyle(options, &layout.style, &why)) return usageError(*options.command, why);
    ChangeWriter changes(layout, stdout);
    const int status =
            comparePair(options.arguments[0], options.arguments[1], std::nullopt, &changes);
    if (status == kTrouble) return status;
    if (options.summary) {
        ChangeSummary summary;
        summary.add(changes.pairCounts());
        summary.print(layout.format, layout.style, stdout);
    } else {
        changes.finish();
    }
    return status;
}

}  // namespace vestro::tool
