// SPDX-License-Identifier: Apache-2.0
#include "commands/check_command.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "answers/checks.h"
#include "answers/findings.h"
#include "commands/command_table.h"
#include "commands/exit_status.h"
#include "commands/fleet_runner.h"
#include "device/device_state.h"
#include "device/user_sources.h"
#include "output/log_capture.h"
#include "output/printable.h"
#include "output/report.h"

namespace vestro::tool {
namespace {

// The findings of one device, or why it cannot be read. A device without a user (a host, or a
// snapshot of one) has nothing to check: no finding there is no clean device.
bool findOnDevice(const Options& options, std::vector<Finding>* findings, std::string* why) {
    // The library is asked about every user: its lines go out as they come.
    if (options.log) passLogLines(stderr);
    DeviceState state;
    if (!readDeviceState(&state, why)) return false;
    if (state.known.empty()) {
        *why = options.devices.empty() ? kNoUserOnAHost : kNoUserFound;
        return false;
    }
    *findings = runChecks(state);
    return true;
}

int statusOf(const std::vector<Finding>& findings) {
    return needsAttention(findings) ? kFound : kSuccess;
}

// For each check, its findings and the devices that have one.
struct Tally {
    size_t findings = 0;
    size_t devices = 0;
};
using Tallies = std::map<std::string, Tally, std::less<>>;

std::map<std::string_view, size_t> countByCheck(const std::vector<Finding>& findings) {
    std::map<std::string_view, size_t> counts;
    for (const Finding& finding : findings) ++counts[finding.check];
    return counts;
}

void addCount(std::string_view check, size_t count, Tallies* tallies) {
    Tally& tally = (*tallies)[std::string(check)];
    tally.findings += count;
    ++tally.devices;
}

// A child's counts: "CHECK\tCOUNT" a line.
void writeCounts(const std::vector<Finding>& findings, FILE* out) {
    for (const auto& [check, count] : countByCheck(findings)) {
        fprintf(out, "%.*s\t%zu\n", static_cast<int>(check.size()), check.data(), count);
    }
}

bool readCount(std::string_view line, Tallies* tallies) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    const std::string_view number = line.substr(tab + 1);
    size_t count = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    if (error != std::errc() || end != number.data() + number.size()) return false;
    addCount(line.substr(0, tab), count, tallies);
    return true;
}

std::vector<std::string> summaryHeadings() {
    return {"CHECK", "FINDINGS", "SNAPSHOTS"};
}

Report summaryReport(const Tallies& tallies) {
    Report report;
    report.headings = summaryHeadings();
    for (const auto& [check, tally] : tallies) {
        report.rows.push_back({
                {"check", Json::text(check), check},
                {"findings", Json::number(static_cast<int64_t>(tally.findings)),
                 std::to_string(tally.findings)},
                {"snapshots", Json::number(static_cast<int64_t>(tally.devices)),
                 std::to_string(tally.devices)},
        });
    }
    return report;
}

// check --summary: the children write their counts, which the parent adds up.
int runSummary(const Options& options) {
    TableStyle style;
    std::string why;
    if (!tableStyle(options, summaryHeadings(), &style, &why)) {
        return usageError(*options.command, why);
    }
    Tallies tallies;
    int status = kSuccess;
    const std::vector<std::string>& devices = options.devices;
    std::vector<Finding> findings;
    if (devices.empty()) {
        if (!showDeviceFor(options, nullptr, &why) || !findOnDevice(options, &findings, &why)) {
            sayError(why);
            return kTrouble;
        }
        for (const auto& [check, count] : countByCheck(findings)) addCount(check, count, &tallies);
        status = statusOf(findings);
    } else {
        bool unread = false;
        status = runEach(
                devices.size(), options.jobs != 0 ? options.jobs : availableProcessors(),
                [&](size_t i, FILE* out) {
                    std::string refused;
                    std::vector<Finding> found;
                    if (!showDeviceFor(options, &devices[i], &refused) ||
                        !findOnDevice(options, &found, &refused)) {
                        sayError(refused);
                        return kTrouble;
                    }
                    writeCounts(found, out);
                    return statusOf(found);
                },
                [&](size_t, std::string_view line) {
                    unread |= !readCount(line, &tallies);
                    return true;
                },
                [&devices](size_t i) { return "reading the snapshot " + printable(devices[i]); });
        if (unread) {
            sayError("the counts of a snapshot's findings cannot be read");
            status = kTrouble;
        }
    }
    DeviceAnswers(outputFormat(options), stdout, style).write(summaryReport(tallies));
    return status;
}

}  // namespace

int askCheck(const Options& options, DeviceAnswers* answers) {
    std::vector<Finding> findings;
    std::string why;
    if (!findOnDevice(options, &findings, &why)) return answers->refuse(why);
    answers->write(findingsReport(findings));
    return statusOf(findings);
}

CommandColumns checkColumns() {
    const std::vector<Finding> none;
    return {findingsReport(none).headings, summaryHeadings()};
}

int runCheck(const Options& options) {
    if (options.summary) return runSummary(options);
    // The widest finding: the longest severity's name and check's name, an ID of five digits (as
    // devices' users have them; a wider one pushes the rest of its line along).
    const Check* longest = &*std::max_element(
            allChecks().begin(), allChecks().end(),
            [](const Check& a, const Check& b) { return strlen(a.name) < strlen(b.name); });
    const std::vector<Finding> widest = {{longest->name, Severity::kWarning, 99999, "", {}}};
    const Report report = findingsReport(widest);
    return runOnEachDevice(options, fleetColumns(report.headings, report), askCheck);
}

}  // namespace vestro::tool
