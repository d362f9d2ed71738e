// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a run on snapshots writes, from what a run on the live device writes: the fleet shape that
// the manual gives, for the tests that held the tool's answers about one snapshot before it had
// that shape.

#include <stddef.h>

#include <string>
#include <vector>

namespace vestro::tool_run {

// The fixed widths of each command's columns after SNAPSHOT, but the last: those of the widest
// value each holds on a device (an ID of five digits, a persona of one other kind), independent of
// the answers.
inline const std::vector<size_t> kUsersWidths = {5, 10, 10, 25, 12};
inline const std::vector<size_t> kCheckWidths = {8, 24, 5};
inline const std::vector<size_t> kStorageWidths = {21, 6};
inline const std::vector<size_t> kUserWidths = {20};
inline const std::vector<size_t> kCallWidths = {};

// The headings of the commands whose table on the live device has none.
inline const std::string kCheckHeading = "SEVERITY  CHECK  USER  MESSAGE";
inline const std::string kStorageHeading = "STORAGE  ANSWER  CALL";
inline const std::string kUserHeading = "FACT  VALUE";
inline const std::string kCallHeading = "OUTCOME";

// table (cells two or more blanks apart, a line that begins with blanks beginning with an empty
// cell), after heading where one is given, as a run on the one snapshot writes it: SNAPSHOT and
// the snapshot's quoted name first, the other columns as wide as widths says. Nothing for no row.
std::string onSnapshot(const std::string& snapshot, const std::string& table,
                       const std::vector<size_t>& widths, const std::string& heading = "");

// The rows alone, without the heading.
std::string snapshotRows(const std::string& snapshot, const std::string& rows,
                         const std::vector<size_t>& widths);

// JSON as a run on the one snapshot writes it: an array of records, each with "snapshot" first;
// an object of the live device's becomes the one record of an array.
std::string onSnapshotJson(const std::string& snapshot, const std::string& json);

// How each JSON record of the snapshot begins: {"snapshot": NAME, and the blank before the next.
std::string recordStart(const std::string& snapshot);

// A refused snapshot's row under the command's heading, and its record.
std::string refusedRow(const std::string& snapshot, const std::string& heading,
                       const std::string& why, const std::vector<size_t>& widths);
std::string refusedRecord(const std::string& snapshot, const std::string& why);

}  // namespace vestro::tool_run
