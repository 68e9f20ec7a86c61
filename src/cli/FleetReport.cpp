/*
 * Turns fleet rows into text. fleetResult names each row's outcome, fleetTable pads every column
 * to its widest cell (the headings included), and fleetJson writes one object per row. fleetExit
 * takes the largest code among the rows that were not skipped.
 */
#include "cli/FleetReport.h"

#include "cli/Context.h"
#include "cli/Output.h"
#include "platform/Json.h"

#include <algorithm>
#include <cstdio>

namespace cli {

using platform::jsonString;

namespace {

std::string secondsText(const FleetRow& row) {
    if (!row.started) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", row.seconds);
    return buf;
}

std::string padded(std::string text, std::size_t width) {
    // This only lengthens: text wider than the column is kept whole.
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

} // namespace

std::string fleetResult(Sub action, const FleetRow& row) {
    // The order matters: skipped and file fault are named before started is checked, so a file
    // fault that kept the work from starting still reads as a file fault.
    if (row.skipped) return "skipped";
    if (row.code == kFileFault) return "file fault";
    if (!row.started) return "not started";
    switch (row.code) {
    case kOk:
        switch (action) {
        case Sub::Backup:
            return "saved";
        case Sub::Compare:
            return "equal";
        case Sub::Restore:
            return "written";
        default:
            return "identified";
        }
    case kDiffers:
        return "differs";
    case kLinkFailed:
        return "unreachable";
    case kInterrupted:
        return "stopped";
    // Any other code, the usage code 2 for one, reads "refused".
    default:
        return "refused";
    }
}

std::string fleetTable(Sub action, const std::vector<FleetRow>& rows) {
    const std::vector<std::string> heads = {"NAME", "RESULT", "TIME"};
    std::vector<std::size_t> widths;
    for (const std::string& h : heads)
        widths.push_back(h.size());
    std::vector<std::vector<std::string>> cells;
    for (const FleetRow& row : rows) {
        cells.push_back({row.name, fleetResult(action, row), secondsText(row)});
        for (std::size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], cells.back()[i].size());
    }
    const auto line = [&](const std::vector<std::string>& first, const std::string& message) {
        std::string t;
        for (std::size_t i = 0; i < first.size(); ++i)
            t += padded(first[i], widths[i]) + "  ";
        t += message;
        // Trailing padding is cut, so an empty message leaves no blanks after the last column.
        t.erase(t.find_last_not_of(' ') + 1);
        return t + "\n";
    };
    std::string text = line(heads, "MESSAGE");
    for (std::size_t r = 0; r < rows.size(); ++r)
        text += line(cells[r], rows[r].message);
    return text;
}

std::string fleetJson(Sub action, const std::vector<FleetRow>& rows) {
    std::string t = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FleetRow& row = rows[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", row.seconds);
        // Rows after the first are separated by a comma, a newline and a space, and a row that
        // never started gives seconds as null rather than a number.
        t += std::string(i ? ",\n " : "") + "{\"name\": " + jsonString(row.name) +
             ", \"result\": " + jsonString(fleetResult(action, row)) +
             ", \"seconds\": " + (row.started ? seconds : "null") +
             ", \"message\": " + jsonString(row.message) + "}";
    }
    return t + "]\n";
}

int fleetExit(const std::vector<FleetRow>& rows) {
    int worst = kOk;
    // 130 is the largest code, so one interrupted meter makes the whole run exit 130, while an
    // empty or all-skipped list gives 0.
    for (const FleetRow& row : rows)
        if (!row.skipped) worst = std::max(worst, row.code);
    return worst;
}

} // namespace cli
