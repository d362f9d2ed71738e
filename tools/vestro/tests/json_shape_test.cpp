// SPDX-License-Identifier: Apache-2.0
// Every command's JSON, read back by a JSON reader of its own and held against the shape that the
// manual page gives: the keys of every object, and the type of every value.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "needs_namespace.h"
#include "snapshot_writer.h"
#include "tool_run.h"

namespace {

using namespace vestro::tool_run;

// Runs the tool with --json, parses what it prints with a small recursive-descent reader, and
// compares the resulting tree with tables of keys and types. The help text is parsed too: one test
// compares its key lists with the tables, and the facts expected in a finding are taken from it at
// run time, so a change to a command's JSON has to reach the tool, its help and these tables
// together. Key order counts, and some tests pick members by position. Tests on the JsonShapeTest
// fixture are skipped where a private mount namespace is refused; the help test is not.
struct Member;

// A JSON value as read back: its type, and what it holds.
struct Value {
    // A failed parse can leave this default in place, so callers assert the type they need before
    // they walk items or members.
    enum Type { kNull, kBool, kNumber, kString, kArray, kObject } type = kNull;
    // Also holds the truth of a bool, as 1 or 0, which word() stores here.
    double number = 0;
    std::string text;
    std::vector<Value> items;
    // Member is still incomplete at this point, which std::vector allows as long as the type is
    // completed before the vector is used.
    std::vector<Member> members;  // in the order written
};

struct Member {
    std::string first;  // the key
    Value second;
};

// A strict reader of the JSON that the tool writes: no trailing text, no duplicate keys.
class Reader {
public:
    // Keeps a reference and not a copy, so the text must outlive the reader, as run.out does in
    // readJson().
    explicit Reader(const std::string& text) : text_(text) {}

    bool read(Value* value, std::string* why) {
        // The comma expression skips trailing white space before it compares, so a final newline
        // is accepted, while "{} x" is refused at byte 3.
        if (!parseValue(value) || (skip(), position_ != text_.size())) {
            *why = "not JSON at byte " + std::to_string(position_) + ": " +
                   text_.substr(position_, 40);
            return false;
        }
        return true;
    }

private:
    void skip() {
        while (position_ < text_.size() && isspace(static_cast<unsigned char>(text_[position_])))
            ++position_;
    }
    // Consumes c if it comes next after white space. Otherwise only the white space is passed
    // over, so a caller can go on to try another character.
    bool take(char c) {
        skip();
        if (position_ >= text_.size() || text_[position_] != c) return false;
        ++position_;
        return true;
    }
    // Looks at no boundary after the word: in "nullx" the word is taken, and the x is then refused
    // by the caller's next take() or by the end check in read().
    bool word(const char* w, Value* value, Value::Type type, bool truth) {
        const std::string expected(w);
        if (text_.compare(position_, expected.size(), expected) != 0) return false;
        position_ += expected.size();
        value->type = type;
        value->number = truth;
        return true;
    }
    // Appends to out, so callers pass an empty string. Bytes from 0x80 up are copied as they are,
    // which carries UTF-8 through unchanged.
    bool parseString(std::string* out) {
        if (!take('"')) return false;
        while (position_ < text_.size() && text_[position_] != '"') {
            char c = text_[position_++];
            // JSON wants control characters escaped, so a raw newline inside a string fails the
            // read. Without the cast, a UTF-8 byte would be negative where char is signed and
            // would be refused here too.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (position_ >= text_.size()) return false;
            char escape = text_[position_++];
            if (escape == 'u') {
                if (position_ + 4 > text_.size()) return false;
                *out += static_cast<char>(std::stoi(text_.substr(position_, 4), nullptr, 16));
                position_ += 4;
            } else if (escape == '"' || escape == '\\' || escape == '/') {
                *out += escape;
            } else {
                return false;
            }
        }
        // The loop stops at a quote or at the end of the text. In the second case take() fails, so
        // an unclosed string is refused.
        return take('"');
    }
    // Chooses the form by the first character and fills value in place, calling itself for items
    // and members. On failure value keeps whatever was read up to then.
    bool parseValue(Value* value) {
        skip();
        if (position_ >= text_.size()) return false;
        const char c = text_[position_];
        if (c == 'n') return word("null", value, Value::kNull, false);
        if (c == 't') return word("true", value, Value::kBool, true);
        if (c == 'f') return word("false", value, Value::kBool, false);
        if (c == '"') {
            value->type = Value::kString;
            return parseString(&value->text);
        }
        if (c == '[') {
            value->type = Value::kArray;
            ++position_;
            if (take(']')) return true;
            do {
                value->items.emplace_back();
                // The pointer to the new item stays valid during the call, because the call only
                // grows vectors inside that item; the next emplace_back() comes after it returns.
                if (!parseValue(&value->items.back())) return false;
            } while (take(','));
            return take(']');
        }
        if (c == '{') {
            value->type = Value::kObject;
            ++position_;
            if (take('}')) return true;
            std::set<std::string> keys;
            do {
                std::string key;
                // insert() reports false for a key that this object already has, which is how
                // duplicates are refused. The set is local to the call, so a nested object may
                // repeat a key of its parent.
                if (!parseString(&key) || !take(':') || !keys.insert(key).second) return false;
                value->members.push_back({key, Value()});
                if (!parseValue(&value->members.back().second)) return false;
            } while (take(','));
            return take('}');
        }
        // Only digits and minus signs are taken, so numbers are integers: in "1.5" the value ends
        // as 1, and the dot then fails the next check.
        size_t end = position_;
        while (end < text_.size() &&
               (isdigit(static_cast<unsigned char>(text_[end])) || text_[end] == '-'))
            ++end;
        // Nothing taken means that the character starts no value at all. This also refuses a
        // trailing comma: in "[1,]" the bracket arrives here.
        if (end == position_) return false;
        value->type = Value::kNumber;
        value->number = std::stod(text_.substr(position_, end - position_));
        position_ = end;
        return true;
    }

    const std::string& text_;
    size_t position_ = 0;
};

// A type as the documentation names it: "number", "mask" (an unsigned 32-bit number), "string",
// "bool", "array", "object", each possibly "|null".
bool hasType(const Value& value, const std::string& types) {
    // Splits at "|" and accepts the first alternative that fits: for "mask|null", null and 5 pass,
    // while -1 and a string do not. A type name that is none of those below matches nothing, so a
    // misspelt shape fails its test.
    std::istringstream words(types);
    for (std::string type; std::getline(words, type, '|');) {
        if (type == "null" && value.type == Value::kNull) return true;
        if (type == "bool" && value.type == Value::kBool) return true;
        if (type == "string" && value.type == Value::kString) return true;
        if (type == "number" && value.type == Value::kNumber) return true;
        // A double holds every 32-bit integer exactly, so the bound is sharp: 4294967295 passes
        // and 4294967296 does not.
        if (type == "mask" && value.type == Value::kNumber && value.number >= 0 &&
            value.number <= 4294967295.0)
            return true;
        if (type == "array" && value.type == Value::kArray) return true;
        if (type == "object" && value.type == Value::kObject) return true;
    }
    return false;
}

using Shape = std::vector<std::pair<std::string, std::string>>;  // key, types, in order

// A failed ASSERT_EQ returns from this function only, so the calling test carries on after a value
// that is not an object.
void expectShape(const Value& object, const Shape& shape, const std::string& what) {
    ASSERT_EQ(Value::kObject, object.type) << what;
    std::vector<std::string> keys, expected;
    for (const auto& member : object.members) keys.push_back(member.first);
    for (const auto& [key, types] : shape) expected.push_back(key);
    // Comparing ordered lists catches a missing, an extra and a moved key alike.
    EXPECT_EQ(expected, keys) << what;
    for (const auto& [key, types] : shape) {
        for (const auto& [name, value] : object.members) {
            // A key that is absent gets no second failure in this loop, as the comparison of the
            // lists has reported it.
            if (name != key) continue;
            EXPECT_TRUE(hasType(value, types)) << what << ": " << key;
        }
    }
}

// A record of a run on snapshots: "snapshot" first, then the command's own keys.
Shape withSnapshot(const Shape& shape) {
    Shape fleet = {{"snapshot", "string"}};
    fleet.insert(fleet.end(), shape.begin(), shape.end());
    return fleet;
}

// The one record of a command that answers with one object a snapshot, run on one snapshot.
Value onlyRecord(const Value& records, const std::string& what) {
    EXPECT_EQ(Value::kArray, records.type) << what;
    EXPECT_EQ(1u, records.items.size()) << what;
    return records.items.empty() ? Value() : records.items[0];
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed read
// the caller therefore gets a partly filled value. Any text on standard error is a failure as
// well.
Value readJson(const Args& args) {
    ToolRun run = runTool(args);
    EXPECT_EQ("", run.err) << describe(args);
    Value value;
    std::string why;
    EXPECT_TRUE(Reader(run.out).read(&value, &why)) << describe(args) << ": " << why;
    return value;
}

class JsonShapeTest : public NeedsNamespaceTest {};

// kinds must stay at index 3, where the test of users fetches it by position.
const Shape kUserShape = {{"id", "number"},
                          {"flags", "mask"},
                          {"attributes", "mask"},
                          {"kinds", "array"},
                          {"superLocked", "bool|null"},
                          {"extSdcard", "bool|null"}};

// findings must stay last, because the test of user takes it with members.back().
const Shape kOneUserShape = {
        {"id", "number"},
        {"knownFrom", "array"},
        {"recordFile", "string"},
        {"recordFileOpens", "bool"},
        {"getUserFlagsXml", "mask|null"},
        {"getUserAttributes", "mask|null"},
        {"userinfoEntry", "string|null"},
        {"getUserFlags", "mask"},
        {"flagsSource", "string"},
        {"kinds", "array"},
        {"personaList", "bool"},
        {"scanZelkPersonas", "bool"},
        {"personaRecordFile", "string"},
        {"personaRecordFileOpens", "bool"},
        {"isPersonaSuperLocked", "number"},
        {"canUseExtSdcard", "number|null"},
        {"uid", "number|null"},
        {"storage", "array"},
        {"findings", "array"},
};

const Shape kStorageShape = {
        {"sdcardfs", "bool"}, {"fileBasedEncryption", "bool"}, {"odeInProgress", "bool"}};

// a and b hold what users, storage or check give, or a compared snapshot: any type, null where
// there is none. snapshot names the entry of diff -r, null for two snapshots.
const Shape kChangeShape = {{"snapshot", "string|null"},
                            {"change", "string"},
                            {"user", "number|null"},
                            {"what", "string|null"},
                            {"a", "bool|number|string|array|object|null"},
                            {"b", "bool|number|string|array|object|null"}};

// The manual page as text: its font changes dropped, "\-" a dash.
std::string manualText() {
    std::ifstream page(kSource + "/tools/vestro/vestro.1");
    std::stringstream content;
    content << page.rdbuf();
    std::string text;
    const std::string raw = content.str();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw.compare(i, 2, "\\f") == 0 && i + 2 < raw.size()) {
            i += 2;
        } else if (raw.compare(i, 2, "\\-") == 0) {
            text += '-';
            ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

// The keys that the manual page gives for a command's JSON: the first {"key", ...} after
// "--json:" in the command's entry, whose tag line begins with its name.
std::vector<std::string> keysInManual(const std::string& command) {
    const std::string page = manualText();
    const size_t commands = page.find("\n.SH COMMANDS\n");
    size_t entry = std::string::npos;
    for (const std::string& tag : {".B " + command + "\n", ".BI \"" + command + " "}) {
        entry = std::min(entry, page.find(".TP\n" + tag, commands));
    }
    const size_t json = page.find("--json:", entry);
    const size_t open = page.find('{', json);
    const size_t close = page.find('}', open);
    std::vector<std::string> keys;
    if (commands == std::string::npos || entry == std::string::npos || json == std::string::npos ||
        open == std::string::npos || close == std::string::npos) {
        return keys;
    }
    const std::string list = page.substr(open, close - open);
    for (size_t quote = list.find('"'); quote != std::string::npos;) {
        const size_t end = list.find('"', quote + 1);
        keys.push_back(list.substr(quote + 1, end - quote - 1));
        quote = list.find('"', end + 1);
    }
    return keys;
}

std::vector<std::string> keysOf(const Shape& shape) {
    std::vector<std::string> keys;
    for (const auto& [key, types] : shape) keys.push_back(key);
    return keys;
}

TEST(JsonShapeManualTest, EachCommandsEntryGivesTheKeysHeldHere) {
    EXPECT_EQ(keysOf(kUserShape), keysInManual("users"));
    EXPECT_EQ(keysOf(kStorageShape), keysInManual("storage"));
    EXPECT_EQ(keysOf(kOneUserShape), keysInManual("user"));
    EXPECT_EQ((std::vector<std::string>{"check", "severity", "user", "message"}),
              keysInManual("check"));
    EXPECT_EQ((std::vector<std::string>{"function", "result"}), keysInManual("call"));
    EXPECT_EQ(keysOf(kChangeShape), keysInManual("diff"));
}

TEST_F(JsonShapeTest, DiffIsAnArrayOfChangesWithTheSameKeys) {
    for (const auto& [a, b] : {std::pair{kDevice, kInconsistent}, std::pair{kLegacy, kDevice}}) {
        Value changes = readJson({"diff", "--json", a, b});
        ASSERT_EQ(Value::kArray, changes.type);
        // Without this check an empty array would pass, because the loop would have nothing to
        // look at.
        EXPECT_FALSE(changes.items.empty());
        for (const Value& change : changes.items) expectShape(change, kChangeShape, a + " " + b);
    }
}

TEST_F(JsonShapeTest, UsersIsAnArrayOfObjectsWithTheSameKeys) {
    for (const std::string& device : {kDevice, kLegacy, kInconsistent}) {
        Value users = readJson({"--device", device, "users", "--json"});
        ASSERT_EQ(Value::kArray, users.type);
        EXPECT_FALSE(users.items.empty());
        for (const Value& user : users.items) {
            expectShape(user, withSnapshot(kUserShape), device);
            EXPECT_EQ(device, user.members[0].second.text);
            for (const Value& kind : user.members[4].second.items) {
                EXPECT_EQ(Value::kString, kind.type) << device;
            }
        }
    }
}

TEST_F(JsonShapeTest, StorageIsOneObjectOfThreeAnswers) {
    for (const std::string& device : {kDevice, kLegacy}) {
        expectShape(onlyRecord(readJson({"--device", device, "storage", "--json"}), device),
                    withSnapshot(kStorageShape), device);
    }
}

// Each check's facts as vestro help check lists them.
std::map<std::string, std::vector<std::string>> documentedFacts() {
    std::map<std::string, std::vector<std::string>> facts;
    std::istringstream help(runTool({"help", "check"}).out);
    std::string check;
    for (std::string line; std::getline(help, line);) {
        // A check's heading has two spaces of indent, a name, and a parenthesis that closes the
        // line: "  name (text)" gives name. That name stays current until the next heading.
        if (line.starts_with("  ") && line[2] != ' ' && line.ends_with(")") &&
            line.find(" (") != std::string::npos) {
            check = line.substr(2, line.find(" (") - 2);
        } else if (line.starts_with("      JSON facts: ")) {
            // sizeof counts the literal's terminating zero, hence the minus one: 18 characters are
            // dropped.
            std::string listed = line.substr(sizeof("      JSON facts: ") - 1);
            if (listed.ends_with('.')) listed.pop_back();
            std::istringstream keys(listed);
            for (std::string key; std::getline(keys, key, ',');) {
                // A list "path, property." becomes path and property, once the full stop and the
                // leading space are gone. The entry is created here, so a check without a facts
                // line is not in the map.
                facts[check].push_back(key.substr(key.find_first_not_of(' ')));
            }
        }
    }
    return facts;
}

// A fact's type follows from its name: a path, the property's or a function's name is a string, a
// source's name a bool, a function's answer a number (a word of flags an unsigned mask).
std::string factType(const std::string& key) {
    static const std::map<std::string, std::string> kTypes = {
            {"path", "string"},       {"property", "string"},       {"userinfoProperty", "bool"},
            {"personaList", "bool"},  {"scanZelkPersonas", "bool"}, {"scanLegacyPersonas", "bool"},
            {"getUserFlags", "mask"}, {"getUserFlagsXml", "mask"},  {"function", "string"},
    };
    auto found = kTypes.find(key);
    // A fact without a row in the table is taken for a number, so a new string or bool fact needs
    // a row.
    return found != kTypes.end() ? found->second : "number";
}

Shape findingShape(const std::vector<std::string>& facts) {
    Shape shape = {{"check", "string"},
                   {"severity", "string"},
                   {"user", "number|null"},
                   {"message", "string"}};
    // The facts follow the four fixed keys in the order of the help. For path and getUserFlags the
    // shape has six entries, ending in a string and a mask.
    for (const std::string& fact : facts) shape.emplace_back(fact, factType(fact));
    return shape;
}

// Findings as check gives them on snapshots (each with "snapshot" first), or as user gives them.
void expectFindings(const Value& findings, std::set<std::string>* seen, const std::string& what,
                    bool ofSnapshots = true) {
    static const auto kFacts = documentedFacts();
    ASSERT_EQ(Value::kArray, findings.type) << what;
    for (const Value& finding : findings.items) {
        ASSERT_EQ(Value::kObject, finding.type) << what;
        ASSERT_GT(finding.members.size(), 1u) << what;
        const std::string check = finding.members[ofSnapshots ? 1 : 0].second.text;
        auto facts = kFacts.find(check);
        ASSERT_NE(kFacts.end(), facts) << what << ": " << check << " is not in vestro help";
        const Shape shape = findingShape(facts->second);
        expectShape(finding, ofSnapshots ? withSnapshot(shape) : shape, what + " " + check);
        seen->insert(check);
    }
}

TEST_F(JsonShapeTest, EveryFindingHasTheFourKeysAndItsChecksDocumentedFacts) {
    const auto documented = documentedFacts();
    // Pins the number of checks parsed from the help. Otherwise a heading that the parser no
    // longer recognised could go unnoticed.
    ASSERT_EQ(11u, documented.size());
    std::set<std::string> seen;
    expectFindings(readJson({"--device", kInconsistent, "check", "--json"}), &seen, "check");
    // The inconsistent device has a finding of every check but the one that needs a scan of more
    // than 65536 IDs: a snapshot written here has one.
    EXPECT_EQ(10u, seen.size());
    std::string list = "<personas>\n";
    // One user, listed once more than the tool takes: the scans cost little beside a device's.
    for (int i = 0; i <= 65536; ++i) list += "<user id=\"100\" />\n";
    SnapshotWriter snapshot;
    ASSERT_TRUE(snapshot.makeDirs({"proc"}) &&
                snapshot.write({{"data/system/users/0/personalist.xml", list + "</personas>\n"},
                                {"properties", ""},
                                {"proc/mounts", ""}}));
    // Adds to the same set, which holds ten checks by now. It reaches eleven only if this snapshot
    // brings the one still lacking.
    expectFindings(readJson({"--device", snapshot.dir(), "check", "--json"}), &seen, "long list");
    EXPECT_EQ(documented.size(), seen.size());
}

TEST_F(JsonShapeTest, UserIsOneObjectWithTheSameKeysForEveryKindOfUser) {
    struct Case {
        std::string device;
        std::string id;
    };
    std::set<std::string> seen;
    for (const Case& c :
         {Case{kDevice, "0"}, Case{kDevice, "13"}, Case{kDevice, "95"}, Case{kLegacy, "100"},
          Case{kInconsistent, "15"}, Case{kInconsistent, "30"}, Case{kInconsistent, "-7"}}) {
        Args args = {"--device", c.device, "user", c.id, "--json"};
        ToolRun run = runTool(args);
        Value users;
        std::string why;
        ASSERT_TRUE(Reader(run.out).read(&users, &why)) << describe(args) << ": " << why;
        const Value user = onlyRecord(users, describe(args));
        expectShape(user, withSnapshot(kOneUserShape), describe(args));
        ASSERT_FALSE(user.members.empty());
        expectFindings(user.members.back().second, &seen, describe(args), false);
    }
}

TEST_F(JsonShapeTest, CallIsOneObjectOfTheResultAndWhatWasFilledIn) {
    struct Case {
        Args call;
        Shape shape;
    };
    for (const Case& c : {
                 Case{{"getUserFlags", "11"}, {{"function", "string"}, {"result", "number"}}},
                 Case{{"scanZelkPersonas", "8"},
                      {{"function", "string"}, {"result", "number"}, {"ids", "array"}}},
                 Case{{"getUserXmlPath", "11"},
                      {{"function", "string"}, {"result", "number"}, {"path", "string"}}},
                 Case{{"readline", "/data/system/users/0/personalist.xml", "10"},
                      {{"function", "string"}, {"result", "number"}, {"errno", "number"}}},
                 Case{{"readline", "/data/system/users/0/personalist.xml", "100"},
                      {{"function", "string"}, {"result", "number"}, {"line", "string"}}},
                 Case{{"parse_token", "a=\"1\"", "a="},
                      {{"function", "string"}, {"result", "number"}, {"token", "string"}}},
                 Case{{"parse_mac", "u:r"},
                      {{"function", "string"},
                       {"result", "null"},
                       {"u", "string"},
                       {"object", "string"},
                       {"context", "string"},
                       {"s", "string"},
                       {"category", "string"}}},
                 Case{{"parse_mac", "u:r:t:s0:c1"},
                      {{"function", "string"},
                       {"result", "string"},
                       {"u", "string"},
                       {"object", "string"},
                       {"context", "string"},
                       {"s", "string"},
                       {"category", "string"}}},
         }) {
        Args args = {"--device", kDevice, "--json", "call"};
        args.insert(args.end(), c.call.begin(), c.call.end());
        expectShape(onlyRecord(readJson(args), describe(args)), withSnapshot(c.shape),
                    describe(args));
    }
}

}  // namespace
