#include "readings/ValueCommands.h"

#include "link/Transport.h"
#include "platform/WidgetKit.h"

#include <QLabel>
#include <QLineEdit>

namespace readings {

std::string ValueCommand(ValueKind kind, Family family) {
    if (kind == ValueKind::Latest) return "B1";
    return family == Family::Counter ? "B4" : "B2";
}

std::string ResetCommand(ResetKind kind) {
    return {'C', static_cast<char>('0' + static_cast<int>(kind))};
}

namespace {

void showCommand(const ConsoleRow& row, const std::string& command) {
    row.txtCommand->setText(ui::latin1(command));
    row.txtCommand->setCursorPosition(row.txtCommand->text().size());
}

} // namespace

void RequestValue(Session& s, const ConsoleRow& row, ValueKind kind) {
    const auto& c = s.colours;
    ui::setBackground(row.lblSendC, c.ClrGreen);
    s.pump.yieldOnce();

    const std::string command = ValueCommand(kind, s.meter.family());
    row.lblValue->setText(kind == ValueKind::Latest ? "Latest Value" : "Peak Value");
    showCommand(row, commandLine(s, command));
    ask(s, command);
    WaitSeconds(s, 1.0f);

    ui::setBackground(row.lblSendC, c.ClrWhite);
    if (s.link.CommFail) {
        ui::setBackground(row.lblRcvC, c.ClrRed);
        row.lblValue->setText("Communications failure.");
    } else {
        ui::setBackground(row.lblRcvC, c.ClrGreen);
        row.txtValue->setText(ui::latin1(s.link.RcvStr));
    }
    WaitSeconds(s, 1.0f);
    ui::setBackground(row.lblRcvC, c.ClrWhite);
}

void SendReset(Session& s, const ConsoleRow& row, ResetKind kind) {
    ui::setBackground(row.lblSendC, s.colours.ClrGreen);
    row.txtCommand->setText(ui::latin1(commandLine(s, ResetCommand(kind))));
    send(s, ResetCommand(kind));
    WaitSeconds(s, 1.0f);
    ui::setBackground(row.lblSendC, s.colours.ClrWhite);
    row.txtCommand->clear();
}

} // namespace readings
