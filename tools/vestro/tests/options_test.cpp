// SPDX-License-Identifier: Apache-2.0
// Reading the command line: commands, options, and where options end.

#include "commands/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestro::tool {
namespace {

using Args = std::vector<std::string>;

// Feeds argument lists to parseOptions() with a small command table of its own, and checks either
// the options read or the reason given for refusing. The rows supply names, argument limits,
// wording and accepted options, so the expected messages depend on them and change with them. This
// function only fills the last field of each row; no test calls it. One test holds the lines that
// are accepted and the other those that are refused.
int ran(const Options&) {
    return 0;
}

// Commands of each shape that the tool's rows have: no arguments, one, any number, at most one,
// two; with every option, with --device alone, with --json alone, with none.
constexpr unsigned kAll = kTakesDevice | kTakesDevices | kTakesJobs | kTakesLog | kTakesJson;
constexpr Command kCommands[] = {
        {"users", "", "", {}, kAll | kTakesNoHeadings | kTakesOutput, ran},
        {"storage", "", "", {}, kAll | kTakesNoHeadings, ran},
        {"check", "", "", {}, kAll | kTakesSummary, ran},
        {"user", "", "", {1, 1, "one user ID"}, kAll, ran},
        {"call", "", "", {0, 1000, ""}, kAll, ran},
        {"snapshot", "", "", {1, 1, "one directory"}, kTakesDevice, ran},
        {"diff", "", "", {2, 2, "two snapshot directories"}, kTakesJson, ran},
        {"help", "", "", {0, 1, "at most one command or check"}, 0, ran},
};

// Binds the table above, so that cases differ in their arguments alone.
bool parse(const Args& args, Options* options, std::string* why) {
    return parseOptions(args, kCommands, options, why);
}

// The options of a line that must be read.
Options readWhole(const Args& args) {
    Options options;
    std::string why;
    EXPECT_TRUE(parse(args, &options, &why)) << args[0] << ": " << why;
    return options;
}

// The snapshots named, "a,b" for two.
std::string devicesOf(const Options& options) {
    std::string names;
    for (const std::string& device : options.devices) names += (names.empty() ? "" : ",") + device;
    return names;
}

// A request for the version leaves command null, and the empty name lets a case expect that as a
// plain string.
std::string nameOf(const Options& options) {
    return options.command != nullptr ? options.command->name : "";
}

TEST(OptionsTest, ReadsCommandsWithTheirOptionsAnywhere) {
    struct Case {
        Args args;
        std::string device;
        bool log;
        bool json;
        std::string command;
        Args arguments;
    };
    for (const Case& c : {
                 Case{{"users"}, "", false, false, "users", {}},
                 Case{{"--device", "snap", "users", "--json"}, "snap", false, true, "users", {}},
                 Case{{"--device=snap", "--log", "storage"}, "snap", true, false, "storage", {}},
                 Case{{"--json", "storage", "--device", "snap"},
                      "snap",
                      false,
                      true,
                      "storage",
                      {}},
                 Case{{"call", "isPersona", "1000000", "--log"},
                      "",
                      true,
                      false,
                      "call",
                      {"isPersona", "1000000"}},
                 // A sign and a digit make a number, not an option.
                 Case{{"call", "isManagedProfile", "-1"},
                      "",
                      false,
                      false,
                      "call",
                      {"isManagedProfile", "-1"}},
                 Case{{"call", "getUserId", "-0x10"},
                      "",
                      false,
                      false,
                      "call",
                      {"getUserId", "-0x10"}},
                 Case{{"call", "isMountedPath", "-"},
                      "",
                      false,
                      false,
                      "call",
                      {"isMountedPath", "-"}},
                 // After "--" every argument is the function's.
                 Case{{"call", "parse_mac", "--", "--log"},
                      "",
                      false,
                      false,
                      "call",
                      {"parse_mac", "--log"}},
                 Case{{"help"}, "", false, false, "help", {}},
                 Case{{"--help"}, "", false, false, "help", {}},
                 // -h and --help ask for the help of the command given.
                 Case{{"call", "getUserId", "-h"}, "", false, false, "help", {"call"}},
                 Case{{"users", "--help", "--json"}, "", false, true, "help", {"users"}},
                 Case{{"-h"}, "", false, false, "help", {}},
                 Case{{"help", "--help"}, "", false, false, "help", {}},
                 Case{{"help", "user"}, "", false, false, "help", {"user"}},
                 Case{{"-V"}, "", false, false, "", {}},
                 Case{{"storage", "--version"}, "", false, false, "", {}},
                 Case{{"--device", "snap", "snapshot", "new"},
                      "snap",
                      false,
                      false,
                      "snapshot",
                      {"new"}},
                 Case{{"diff", "a", "b", "--json"}, "", false, true, "diff", {"a", "b"}},
                 Case{{"call"}, "", false, false, "call", {}},
                 Case{{"--json", "call", "getUserId", "1"},
                      "",
                      false,
                      true,
                      "call",
                      {"getUserId", "1"}},
                 Case{{"user", "-1", "--json", "--device", "snap"},
                      "snap",
                      false,
                      true,
                      "user",
                      {"-1"}},
         }) {
        const Options options = readWhole(c.args);
        EXPECT_EQ(c.device, devicesOf(options));
        EXPECT_EQ(c.log, options.log);
        EXPECT_EQ(c.json, options.json);
        EXPECT_EQ(c.command, nameOf(options));
        EXPECT_EQ(c.arguments, options.arguments);
    }
}

TEST(OptionsTest, ReadsTheFleetOptions) {
    struct Case {
        Args args;
        std::string devices;
        std::string devicesFrom;
        bool nullSeparated;
        unsigned jobs;
        Format format;
        bool summary;
    };
    for (const Case& c : {
                 Case{{"users"}, "", "", false, 0, Format::kTable, false},
                 // Each --device in the order given; none is lost to a later one.
                 Case{{"--device", "a", "users", "--device=b", "--device", "a"},
                      "a,b,a",
                      "",
                      false,
                      0,
                      Format::kTable,
                      false},
                 Case{{"--devices-from", "-", "--null", "check", "--summary"},
                      "",
                      "-",
                      true,
                      0,
                      Format::kTable,
                      true},
                 Case{{"--devices-from=list", "--jobs", "8", "users", "--json=lines"},
                      "",
                      "list",
                      false,
                      8,
                      Format::kJsonLines,
                      false},
                 Case{{"--jobs=1024", "--device", "a", "storage", "--json"},
                      "a",
                      "",
                      false,
                      1024,
                      Format::kJson,
                      false},
                 // The later of --json and --json=lines does not undo the other: lines.
                 Case{{"users", "--json=lines", "--json"},
                      "",
                      "",
                      false,
                      0,
                      Format::kJsonLines,
                      false},
                 // A single --device for snapshot, as before.
                 Case{{"--device", "a", "snapshot", "b"}, "a", "", false, 0, Format::kTable, false},
         }) {
        const Options options = readWhole(c.args);
        EXPECT_EQ(c.devices, devicesOf(options));
        EXPECT_EQ(c.devicesFrom, options.devicesFrom);
        EXPECT_EQ(c.nullSeparated, options.nullSeparated);
        EXPECT_EQ(c.jobs, options.jobs);
        EXPECT_EQ(c.format, outputFormat(options));
        EXPECT_EQ(c.summary, options.summary);
    }
}

// The list of --devices-from: a name a line, or a NUL-terminated name each with --null; empty ones
// skipped, the last one without its end taken too; a NUL byte in a line refused.
TEST(OptionsTest, ReadsAListOfSnapshots) {
    using namespace std::string_literals;
    struct Case {
        std::string list;
        bool nullSeparated;
        Args devices;
        std::string why;
    };
    for (const Case& c : {
                 Case{"", false, {}, ""},
                 Case{"a\nb\n\nc", false, {"a", "b", "c"}, ""},
                 Case{"with blank\n\n\n", false, {"with blank"}, ""},
                 Case{"a\nb\0c\n"s,
                      false,
                      {"a"},
                      "line 2 holds a NUL byte (--null reads a list of such names)"},
                 Case{"new\nline\0\0tab\t\0"s, true, {"new\nline", "tab\t"}, ""},
                 Case{"last"s, true, {"last"}, ""},
         }) {
        FILE* in = fmemopen(const_cast<char*>(c.list.data()), c.list.size(), "r");
        if (c.list.empty()) in = fopen("/dev/null", "re");
        ASSERT_NE(nullptr, in);
        std::vector<std::string> devices;
        std::string why;
        EXPECT_EQ(c.why.empty(), readDeviceList(in, c.nullSeparated, &devices, &why));
        fclose(in);
        EXPECT_EQ(c.devices, devices) << c.list;
        EXPECT_EQ(c.why, why);
    }
}

// -n and -o, read anywhere before "--", and -o's names taken as the table's headings say them.
TEST(OptionsTest, ReadsTheTableOptionsAndPicksTheColumnsByName) {
    const std::vector<std::string> headings = {"ID", "SUPER-LOCKED", "A -> B"};
    struct Case {
        Args args;
        bool headings;
        std::vector<size_t> columns;
        std::string why;
    };
    for (const Case& c : {
                 Case{{"users"}, true, {}, ""},
                 Case{{"-n", "users"}, false, {}, ""},
                 Case{{"users", "--noheadings"}, false, {}, ""},
                 Case{{"users", "-o", "ID"}, true, {0}, ""},
                 // In any case, in the order given, a column twice, the blanks of a heading left
                 // out.
                 Case{{"-o", "a->b,Super-Locked,id,ID", "users", "-n"}, false, {2, 1, 0, 0}, ""},
                 Case{{"users", "--output=id"}, true, {0}, ""},
                 Case{{"users", "--output", "super-locked"}, true, {1}, ""},
                 Case{{"users", "-o", "kinds"},
                      true,
                      {},
                      "users has no column \"kinds\" for -o (vestro help users lists the columns)"},
                 Case{{"users", "-o", "id,"},
                      true,
                      {},
                      "users has no column \"\" for -o (vestro help users lists the columns)"},
                 Case{{"users", "-o", "A -> B,a b"},
                      true,
                      {},
                      "users has no column \"a b\" for -o (vestro help users lists the columns)"},
                 Case{{"users", "-o", "snapshot"},
                      true,
                      {},
                      "users has no column \"snapshot\" for -o: the SNAPSHOT of many snapshots is "
                      "always first"},
         }) {
        const Options options = readWhole(c.args);
        TableStyle style;
        std::string why;
        EXPECT_EQ(c.why.empty(), tableStyle(options, headings, &style, &why)) << c.args[0];
        EXPECT_EQ(c.why, why);
        if (!c.why.empty()) continue;
        EXPECT_EQ(c.headings, style.headings) << c.args[0];
        EXPECT_EQ(c.columns, style.columns) << c.args[0];
    }
}

TEST(OptionsTest, RefusesALineItCannotReadAndSaysWhy) {
    struct Case {
        Args args;
        const char* why;
    };
    for (const Case& c : {
                 Case{{}, "no command given"},
                 Case{{"--log"}, "no command given"},
                 Case{{"frob"}, "unknown command \"frob\""},
                 Case{{"--frob", "users"}, "unknown option \"--frob\""},
                 Case{{"users", "-x"}, "unknown option \"-x\""},
                 Case{{"users", "10"}, "users takes no arguments"},
                 Case{{"storage", "now"}, "storage takes no arguments"},
                 Case{{"users", "--device"}, "--device needs a directory"},
                 Case{{"--device", "a", "--device", "b", "snapshot", "c"},
                      "snapshot takes one --device"},
                 Case{{"--devices-from", "list", "snapshot", "c"},
                      "--devices-from goes with users, storage, check, user and call"},
                 Case{{"--jobs", "2", "diff", "a", "b"},
                      "--jobs goes with users, storage, check, user and call"},
                 Case{{"--summary", "users"}, "--summary goes with check"},
                 Case{{"--null", "users"}, "--null goes with --devices-from"},
                 Case{{"users", "--devices-from"},
                      "--devices-from needs a file (- for standard input)"},
                 Case{{"--devices-from", "a", "--devices-from=b", "users"},
                      "--devices-from is given twice"},
                 Case{{"--jobs", "0", "users"}, "--jobs needs a number from 1 to 1024"},
                 Case{{"--jobs=1025", "users"}, "--jobs needs a number from 1 to 1024"},
                 Case{{"--jobs", "-1", "users"}, "--jobs needs a number from 1 to 1024"},
                 Case{{"--jobs", "2x", "users"}, "--jobs needs a number from 1 to 1024"},
                 Case{{"users", "--jobs"}, "--jobs needs a number from 1 to 1024"},
                 Case{{"users", "--json=array"}, "unknown option \"--json=array\""},
                 Case{{"--device=", "users"}, "--device needs a directory"},
                 Case{{"--json", "help"},
                      "--json goes with users, storage, check, user, call and diff"},
                 Case{{"--json=lines", "help"},
                      "--json goes with users, storage, check, user, call and diff"},
                 Case{{"--log", "snapshot", "x"},
                      "--log goes with users, storage, check, user and call"},
                 Case{{"--device", "x", "diff", "a", "b"},
                      "--device goes with users, storage, check, user, call and snapshot"},
                 Case{{"diff", "a"}, "diff takes two snapshot directories, not 1"},
                 Case{{"snapshot"}, "snapshot takes one directory, not 0"},
                 Case{{"user"}, "user takes one user ID, not 0"},
                 Case{{"user", "10", "11"}, "user takes one user ID, not 2"},
                 Case{{"help", "users", "user"}, "help takes at most one command or check"},
                 Case{{"-v"}, "unknown option \"-v\""},
                 Case{{"users", "-o"}, "-o needs a list of columns, such as ID,KINDS"},
                 Case{{"users", "--output="}, "-o needs a list of columns, such as ID,KINDS"},
                 Case{{"users", "-o", "id", "--output", "kinds"}, "-o is given twice"},
                 Case{{"storage", "-o", "call"}, "-o goes with users"},
                 Case{{"-n", "check"}, "-n goes with users and storage"},
                 Case{{"users", "-on"}, "unknown option \"-on\""},
         }) {
        Options options;
        std::string why;
        EXPECT_FALSE(parse(c.args, &options, &why));
        EXPECT_EQ(c.why, why);
    }
}

}  // namespace
}  // namespace vestro::tool
