// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the commands that read a device (users, storage, check, user, call) run: on the live device
// as they always have, or on each snapshot that --device and --devices-from name, each in a child
// of its own, in the fleet shape: every table row begins with the snapshot's name (a SNAPSHOT
// column as wide as the longest name given), every JSON record with "snapshot".

#include <stdio.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/options.h"
#include "output/report.h"

namespace vestro::tool {

// Where a command writes what one device answers, a report at a time.
class DeviceAnswers {
public:
    // For the live device: as print() writes a report in style, or a record a line.
    DeviceAnswers(Format format, FILE* out, TableStyle style = {});
    // For a snapshot, in a child: each row rendered as fleet writes it, the snapshot's name first.
    DeviceAnswers(const RowWriter& fleet, const std::string& snapshot, FILE* out);
    // For the one snapshot shown in this process: each row written by fleet itself.
    DeviceAnswers(RowWriter* fleet, const std::string& snapshot);

    // An array report: a record a row. An object report: one record of every row's fields (a table
    // still shows a line a row).
    void write(const Report& report);
    // A device that cannot be shown or read: why said on standard error and, for a snapshot, its
    // one row {"snapshot", "error"}. Returns the exit status for it.
    int refuse(const std::string& why);
    // Where the library's log lines go when a command shows them after its answer: beside a table
    // of the live device, standard output; elsewhere standard error.
    FILE* logOutput() const;

private:
    void writeRow(std::vector<Field> row);

    Format format_;
    FILE* out_;
    TableStyle style_;
    std::optional<RowWriter> lines_;  // the live device's JSON lines
    const RowWriter* fleet_ = nullptr;
    RowWriter* here_ = nullptr;
    std::vector<Field> snapshot_;  // the field that every row of a snapshot begins with
};

// A reads command's question to one device, shown where the library looks: it writes the answers
// and its notes (on standard error) and returns its exit status.
using AskDevice = int (*)(const Options& options, DeviceAnswers* answers);

// The fleet table's columns after SNAPSHOT: their headings, and the widths of all but the last,
// each that of the widest value it can hold, so that every child writes its rows as they come.
struct FleetColumns {
    std::vector<std::string> headings;
    std::vector<size_t> widths;
};

// The columns of these headings as wide as the widest cell of each in the rows of widest (a
// report of the widest values they can hold) and as its heading.
FleetColumns fleetColumns(std::vector<std::string> headings, const Report& widest);

// Runs ask on the live device, or on each snapshot in the order given, --jobs at a time, its table
// as -n and -o show it. Returns the highest exit status.
int runOnEachDevice(const Options& options, const FleetColumns& columns, AskDevice ask);

// Shows the device that a child is to answer for: keeps the library's log for --log and, for a
// snapshot, enters it. False, with why, where the snapshot is refused.
bool showDeviceFor(const Options& options, const std::string* snapshot, std::string* why);

// The snapshot's name as the table shows it.
std::string snapshotCell(const std::string& snapshot);

}  // namespace vestro::tool
