// SPDX-License-Identifier: Apache-2.0
// The tool's outputs: the one JSON writer, the one table renderer, and the reports of users and
// storage.

#include "output/report.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "answers/storage_report.h"
#include "answers/users_report.h"
#include "printed.h"

namespace vestro::tool {
namespace {

// A user with superLocked and extSdcard left unset, so both must come out as "-" in the table and
// null in JSON. The flags 0xc13 are 3091 in decimal, the form the JSON test expects.
UserReport owner() {
    UserReport user;
    user.id = 0;
    user.flags = 0xc13;
    user.kinds = {"device-owner"};
    return user;
}

// The one fixture with every field filled in: two kinds, which the table joins with a comma and
// JSON keeps as an array, and an answer for both optional fields.
UserReport persona() {
    UserReport user;
    user.id = 10;
    user.flags = 0x1030;
    user.attributes = 0x10000080;
    user.kinds = {"persona", "premium-container"};
    user.persona = true;
    user.superLocked = true;
    // Set to false rather than left unset: the table must say "no" here, not "-", and JSON false,
    // not null.
    user.extSdcard = false;
    return user;
}

// Both words have the top bit set, so as plain ints they are negative. They must still print as
// 32-bit masks: -1 becomes 0xffffffff in the table and 4294967295 in JSON. Having no kinds gives
// "-" and [].
UserReport negativeWords() {
    UserReport user;
    user.id = 150;
    user.flags = static_cast<int>(0x80000000u);
    user.attributes = -1;
    return user;
}

// A report of cells alone: each row's cells, for a table.
Report cells(const std::vector<std::vector<std::string>>& rows) {
    Report report;
    for (const std::vector<std::string>& row : rows) {
        std::vector<Field> fields;
        for (const std::string& cell : row) fields.push_back({"", Json::null(), cell});
        report.rows.push_back(std::move(fields));
    }
    return report;
}

TEST(ReportTest, TableAlignsColumnsWithoutTrailingBlanks) {
    EXPECT_EQ("", printedTable(cells({})));
    EXPECT_EQ(
            "a    bb  c\n"
            "ddd  e\n"
            "f        g\n",
            printedTable(cells({{"a", "bb", "c"}, {"ddd", "e", ""}, {"f", "", "g"}})));
}

// -n and -o: the heading dropped, the columns picked and ordered, widths as the shown cells need;
// the JSON untouched.
TEST(ReportTest, ATableStyleDropsTheHeadingAndPicksTheColumns) {
    Report report;
    report.headings = {"ID", "KIND", "NOTE"};
    report.rows = {
            {{"id", Json::number(7), "7"},
             {"kind", Json::text("persona"), "persona"},
             {"note", Json::null(), "a long note"}},
            {{"id", Json::number(1000), "1000"},
             {"kind", Json::text("-"), "-"},
             {"note", Json::null(), "x"}},
    };
    struct Case {
        TableStyle style;
        std::string table;
    };
    for (const Case& c : {
                 Case{{}, "ID    KIND     NOTE\n7     persona  a long note\n1000  -        x\n"},
                 Case{{.headings = false, .columns = {}},
                      "7     persona  a long note\n1000  -        x\n"},
                 Case{{.columns = {2, 0}}, "NOTE         ID\na long note  7\nx            1000\n"},
                 Case{{.headings = false, .columns = {1}}, "persona\n-\n"},
                 Case{{.columns = {0, 0}}, "ID    ID\n7     7\n1000  1000\n"},
         }) {
        EXPECT_EQ(c.table, printed(report, false, c.style));
        EXPECT_EQ(printedJson(report), printed(report, true, c.style));
    }
    // A table of no rows shows nothing, heading or not.
    report.rows.clear();
    EXPECT_EQ("", printedTable(report));
}

TEST(ReportTest, JsonWritesEveryKindOnOneLineAndEscapesStrings) {
    struct Case {
        Json value;
        std::string written;
    };
    for (const Case& c : {
                 Case{Json::null(), "null"},
                 Case{Json::boolean(true), "true"},
                 Case{Json::boolean(false), "false"},
                 Case{Json::number(-2147483648LL), "-2147483648"},
                 Case{Json::number(4294967295LL), "4294967295"},
                 Case{Json::text(R"(mount point "/mnt/a\"b")"), R"("mount point \"/mnt/a\\\"b\"")"},
                 Case{Json::text("tab\there\nand\x01"), R"("tab\u0009here\u000aand\u0001")"},
                 Case{Json::text("\x7f\xc3\xa9"), "\"\\u007f\xc3\xa9\""},
                 // A byte outside a valid UTF-8 sequence is the lone surrogate U+DC00 + byte, which
                 // no valid UTF-8 text decodes to: the document stays valid UTF-8.
                 Case{Json::text("/a\xff\xfe.xml"), R"("/a\udcff\udcfe.xml")"},
                 Case{Json::text("\xed\xb3\xbf"), R"("\udced\udcb3\udcbf")"},
                 Case{Json::text("\xe2\x82"), R"("\udce2\udc82")"},
                 Case{Json::text("\xf0\x9f\x98\x80"), "\"\xf0\x9f\x98\x80\""},
                 // Control and format characters are escaped, as in a table.
                 Case{Json::text("\xc2\x9b\xe2\x80\xae"), R"("\u009b\u202e")"},
                 Case{Json::text("\xf3\xa0\x80\x81"), R"("\udb40\udc01")"},
                 Case{Json::object().add("k\xff", Json::null()), R"({"k\udcff": null})"},
                 Case{Json::array(), "[]"},
                 Case{Json::array({Json::number(1), Json::text("a"), Json::null()}),
                      R"([1, "a", null])"},
                 Case{Json::object(), "{}"},
                 Case{Json::object()
                              .add("a", Json::array({Json::object().add("b", Json::boolean(true))}))
                              .add("key \"q\"", Json::number(0)),
                      R"({"a": [{"b": true}], "key \"q\"": 0})"},
         }) {
        EXPECT_EQ(c.written, c.value.write());
    }
}

TEST(ReportTest, AReportRendersItsCellsAsATableAndItsKeysAsJson) {
    Report report;
    report.headings = {"NAME", "VALUE"};
    report.rows = {
            {{"name", Json::text("a"), "a"}, {"value", Json::number(1), "0x1"}},
            // A field with no key shows only in the table, one with no cell only in the JSON.
            {{"", Json::null(), "table only"}, {"json", Json::boolean(false), {}}},
            {{"hidden", Json::null(), {}}},
    };
    EXPECT_EQ(
            "NAME        VALUE\n"
            "a           0x1\n"
            "table only\n",
            printedTable(report));
    EXPECT_EQ(
            "[\n"
            "  {\"name\": \"a\", \"value\": 1},\n"
            "  {\"json\": false},\n"
            "  {\"hidden\": null}\n"
            "]\n",
            printedJson(report));

    report.shape = Report::Shape::kObject;
    EXPECT_EQ("{\"name\": \"a\", \"value\": 1, \"json\": false, \"hidden\": null}\n",
              printedJson(report));
    EXPECT_EQ("[]\n", printedJson(Report{}));
    Report empty;
    empty.shape = Report::Shape::kObject;
    EXPECT_EQ("{}\n", printedJson(empty));
}

// Rows written as they come: the table in its fixed widths (a wider cell pushes its line along),
// the JSON as print gives it, JSON lines a record a line; with no row, no table, an empty array
// and no line.
TEST(ReportTest, ARowWriterWritesEachRowAsItComes) {
    const std::vector<std::vector<Field>> rows = {
            {{"name", Json::text("a"), "a"}, {"value", Json::number(1), "0x1"}},
            {{"name", Json::text("longer"), "longer"}, {"value", Json::number(2), "0x2"}},
    };
    Report report;
    report.rows = rows;
    struct Case {
        size_t rows;
        Format format;
        std::string written;
    };
    for (const Case& c : {
                 Case{0, Format::kTable, ""},
                 Case{0, Format::kJson, "[]\n"},
                 Case{0, Format::kJsonLines, ""},
                 Case{2, Format::kTable, "NAME  VALUE\na     0x1\nlonger  0x2\n"},
                 Case{1, Format::kJson, "[\n  {\"name\": \"a\", \"value\": 1}\n]\n"},
                 Case{2, Format::kJson, printedJson(report)},
                 Case{2, Format::kJsonLines,
                      "{\"name\": \"a\", \"value\": 1}\n{\"name\": \"longer\", \"value\": 2}\n"},
         }) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        ASSERT_NE(nullptr, out);
        RowWriter writer({"NAME", "VALUE"}, {4}, c.format, out);
        for (size_t i = 0; i < c.rows; ++i) writer.write(rows[i]);
        writer.finish();
        EXPECT_FALSE(writer.failed());
        EXPECT_EQ(c.rows, writer.rows());
        fclose(out);
        EXPECT_EQ(c.written, std::string(text, size))
                << c.rows << " as " << static_cast<int>(c.format);
        free(text);
    }
}

// A row writer of many snapshots' rows: SNAPSHOT first whatever -o picks, a column that had no
// width (the last) pushing the rest of its line along, and a row of fewer cells (a snapshot's
// error) shown whole.
TEST(ReportTest, ARowWriterShowsTheColumnsOfItsStyleAfterTheSnapshot) {
    const std::vector<std::vector<Field>> rows = {
            {{"snapshot", Json::text("a"), "a"},
             {"id", Json::number(10), "10"},
             {"kind", Json::text("persona"), "persona"},
             {"note", Json::null(), "long note"}},
            {{"snapshot", Json::text("b"), "b"}, {"error", Json::text("gone"), "error: gone"}},
    };
    struct Case {
        TableStyle style;
        std::string written;
    };
    for (const Case& c : {
                 Case{{},
                      "SNAPSHOT  ID  KIND     NOTE\na         10  persona  long note\n"
                      "b         error: gone\n"},
                 Case{afterSnapshot({.columns = {2, 0}}),
                      "SNAPSHOT  NOTE  ID\na         long note  10\nb         error: gone\n"},
                 Case{afterSnapshot({.headings = false, .columns = {1}}),
                      "a         persona\nb         error: gone\n"},
                 Case{afterSnapshot({.headings = false, .columns = {}}),
                      "a         10  persona  long note\nb         error: gone\n"},
         }) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        ASSERT_NE(nullptr, out);
        RowWriter writer({"SNAPSHOT", "ID", "KIND", "NOTE"}, {8, 2, 7}, Format::kTable, out,
                         c.style);
        for (const std::vector<Field>& row : rows) writer.write(row);
        writer.finish();
        fclose(out);
        EXPECT_EQ(c.written, std::string(text, size));
        free(text);
    }
}

TEST(ReportTest, UsersTableShowsWordsInHexAndDashesWhereNothingApplies) {
    EXPECT_EQ(
            "ID   FLAGS       ATTRIBUTES  KINDS                      SUPER-LOCKED  EXT-SDCARD\n"
            "0    0x00000c13  0x00000000  device-owner               -             -\n"
            "10   0x00001030  0x10000080  persona,premium-container  yes           no\n"
            "150  0x80000000  0xffffffff  -                          -             -\n",
            printedTable(usersReport({owner(), persona(), negativeWords()})));
    EXPECT_EQ("", printedTable(usersReport({})));
}

TEST(ReportTest, UsersJsonHasTheSameKeysForEveryUserAndTheWordsAsUnsignedMasks) {
    EXPECT_EQ(
            "[\n"
            "  {\"id\": 0, \"flags\": 3091, \"attributes\": 0, \"kinds\": [\"device-owner\"], "
            "\"superLocked\": null, \"extSdcard\": null},\n"
            "  {\"id\": 10, \"flags\": 4144, \"attributes\": 268435584, \"kinds\": [\"persona\", "
            "\"premium-container\"], \"superLocked\": true, \"extSdcard\": false},\n"
            "  {\"id\": 150, \"flags\": 2147483648, \"attributes\": 4294967295, \"kinds\": [], "
            "\"superLocked\": null, \"extSdcard\": null}\n"
            "]\n",
            printedJson(usersReport({owner(), persona(), negativeWords()})));
    EXPECT_EQ("[]\n", printedJson(usersReport({})));
}

TEST(ReportTest, StorageShowsTheMeaningBesideWhatTheLibraryReturned) {
    StorageReport storage{.sdcardfsEnabled = 2, .fbeSupported = 1, .odeInProgress = -1};
    EXPECT_EQ(
            "STORAGE                ANSWER  CALL\n"
            "sdcardfs               yes     isSdcardfsEnabled() = 2\n"
            "file-based encryption  yes     isFBESupported() = 1\n"
            "ODE in progress        no      isOdeInProgress() = -1\n",
            printedTable(storageReport(storage)));
    EXPECT_EQ("{\"sdcardfs\": true, \"fileBasedEncryption\": true, \"odeInProgress\": false}\n",
              printedJson(storageReport(storage)));

    StorageReport ode{.sdcardfsEnabled = 0, .fbeSupported = 0, .odeInProgress = 0};
    EXPECT_EQ("{\"sdcardfs\": false, \"fileBasedEncryption\": false, \"odeInProgress\": true}\n",
              printedJson(storageReport(ode)));
}

}  // namespace
}  // namespace vestro::tool
