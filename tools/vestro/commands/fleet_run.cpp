// SPDX-License-Identifier: Apache-2.0
#include "commands/fleet_run.h"

#include <algorithm>

#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "commands/fleet_runner.h"
#include "device/snapshot.h"
#include "output/log_capture.h"
#include "output/printable.h"

namespace vestro::tool {

DeviceAnswers::DeviceAnswers(Format format, FILE* out, TableStyle style)
    : format_(format), out_(out), style_(std::move(style)) {
    if (format == Format::kJsonLines)
        lines_.emplace(std::vector<std::string>(), std::vector<size_t>(), format, out);
}

DeviceAnswers::DeviceAnswers(const RowWriter& fleet, const std::string& snapshot, FILE* out)
    : format_(fleet.format()),
      out_(out),
      fleet_(&fleet),
      snapshot_({{"snapshot", Json::text(snapshot), snapshotCell(snapshot)}}) {}

DeviceAnswers::DeviceAnswers(RowWriter* fleet, const std::string& snapshot)
    : DeviceAnswers(*fleet, snapshot, nullptr) {
    here_ = fleet;
}

void DeviceAnswers::writeRow(std::vector<Field> row) {
    if (fleet_ == nullptr) return lines_->write(row);
    row.insert(row.begin(), snapshot_.begin(), snapshot_.end());
    const std::string line = fleet_->render(row);
    if (here_ != nullptr) return here_->writeRendered(line);
    fwrite(line.data(), 1, line.size(), out_);
    fputc('\n', out_);
}

void DeviceAnswers::write(const Report& report) {
    if (fleet_ == nullptr && format_ != Format::kJsonLines) {
        return print(report, format_ == Format::kJson, out_, style_);
    }
    if (report.shape == Report::Shape::kObject && format_ != Format::kTable) {
        std::vector<Field> record;
        for (const std::vector<Field>& row : report.rows) {
            record.insert(record.end(), row.begin(), row.end());
        }
        return writeRow(std::move(record));
    }
    for (const std::vector<Field>& row : report.rows) writeRow(row);
    for (size_t i = 0; i < report.madeRows; ++i) writeRow(report.makeRow(i));
}

int DeviceAnswers::refuse(const std::string& why) {
    sayError(why);
    if (fleet_ != nullptr) writeRow({{"error", Json::text(why), "error: " + why}});
    return kTrouble;
}

FILE* DeviceAnswers::logOutput() const {
    return fleet_ == nullptr && format_ == Format::kTable ? stdout : stderr;
}

std::string snapshotCell(const std::string& snapshot) {
    return quoted(snapshot);
}

FleetColumns fleetColumns(std::vector<std::string> headings, const Report& widest) {
    FleetColumns columns{std::move(headings), {}};
    for (size_t i = 0; i + 1 < columns.headings.size(); ++i) {
        columns.widths.push_back(columns.headings[i].size());
    }
    auto widen = [&columns](const std::vector<Field>& row) {
        size_t column = 0;
        for (const Field& field : row) {
            if (!field.cell) continue;
            if (column < columns.widths.size()) {
                columns.widths[column] = std::max(columns.widths[column], shownWidth(*field.cell));
            }
            ++column;
        }
    };
    for (const std::vector<Field>& row : widest.rows) widen(row);
    for (size_t i = 0; i < widest.madeRows; ++i) widen(widest.makeRow(i));
    return columns;
}

bool showDeviceFor(const Options& options, const std::string* snapshot, std::string* why) {
    if (options.log) keepLogLines();
    return snapshot == nullptr || enterSnapshot(*snapshot, why);
}

namespace {

// Shows the device (the live one where snapshot is none) and asks it, or refuses it.
int showAndAsk(const Options& options, const std::string* snapshot, AskDevice ask,
               DeviceAnswers* answers) {
    std::string why;
    return showDeviceFor(options, snapshot, &why) ? ask(options, answers) : answers->refuse(why);
}

}  // namespace

int runOnEachDevice(const Options& options, const FleetColumns& columns, AskDevice ask) {
    const Format format = outputFormat(options);
    TableStyle style;
    std::string refused;
    if (!tableStyle(options, columns.headings, &style, &refused)) {
        return usageError(*options.command, refused);
    }
    if (options.devices.empty()) {
        DeviceAnswers answers(format, stdout, style);
        return showAndAsk(options, nullptr, ask, &answers);
    }
    const std::vector<std::string>& devices = options.devices;
    std::vector<std::string> headings = {"SNAPSHOT"};
    headings.insert(headings.end(), columns.headings.begin(), columns.headings.end());
    size_t widest = headings[0].size();
    for (const std::string& device : devices) {
        widest = std::max(widest, shownWidth(snapshotCell(device)));
    }
    std::vector<size_t> widths = {widest};
    widths.insert(widths.end(), columns.widths.begin(), columns.widths.end());
    RowWriter rows(std::move(headings), std::move(widths), format, stdout, afterSnapshot(style));
    int status = kSuccess;
    if (devices.size() == 1) {
        // One snapshot is shown in this process, as a child would show it: there is nothing to run
        // beside it, and a process with a thread of a sanitizer's runtime in it may still enter a
        // user namespace.
        DeviceAnswers answers(&rows, devices[0]);
        status = showAndAsk(options, &devices[0], ask, &answers);
    } else {
        status = runEach(
                devices.size(), options.jobs != 0 ? options.jobs : availableProcessors(),
                [&](size_t i, FILE* out) {
                    DeviceAnswers answers(rows, devices[i], out);
                    return showAndAsk(options, &devices[i], ask, &answers);
                },
                [&rows](size_t, std::string_view line) {
                    rows.writeRendered(line);
                    return !rows.failed();
                },
                [&devices](size_t i) { return "reading the snapshot " + printable(devices[i]); });
    }
    rows.finish();
    return rows.failed() ? kTrouble : status;
}

}  // namespace vestro::tool
