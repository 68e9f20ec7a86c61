#include "console/ui/ConsoleWidgets.h"

#include "console/ConsoleProcedures.h"
#include "console/ConsoleRules.h"
#include "link/Transport.h"
#include "memory/ui/MemoryTableWindow.h"
#include "platform/ui/WidgetKit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace console {

using meterlink::LinkBusy;
using meterlink::linkIsBusy;
using session::CellTable;
using session::Session;

ConsoleWidgets::ConsoleWidgets(Session& s, Controls controls, HelpArea help, Grids grids,
                               QObject* parent)
    : QObject(parent), s_(s), c_(controls), help_(std::move(help)), grids_(std::move(grids)) {
    setObjectName("console");
    c_.txtCommand->installEventFilter(this);
}

bool ConsoleWidgets::eventFilter(QObject* watched, QEvent* e) {
    if (watched != c_.txtCommand || e->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, e);
    const int key = static_cast<QKeyEvent*>(e)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // While a command or its pauses hold the link, Enter is not acted on
    // and other keys only edit the line: the command in progress keeps its
    // indicator and its name offset. The value box says the line in the
    // box was not sent, so no answer or failure shown beside it is taken
    // for its own.
    if (linkIsBusy(s_)) {
        if (enter) {
            enterDropped_ = true;
            setValueText(console::kNotSentBusy);
        }
        return enter;
    }
    if (!enter) {
        commandKeyTyped(s_, *this);
        return false;
    }
    const QString typed = c_.txtCommand->text();
    if (refuseUnsendable(typed)) return true;
    const std::string line = platform::bytes(typed);
    enterDropped_ = false;
    const QPointer<ConsoleWidgets> alive(this);
    {
        LinkBusy busy(s_);
        runCommandLine(s_, *this, line);
    }
    if (!alive) return true; // the window went while the command ran
    // Whatever the command showed belongs to the line that ran, not to the
    // one the operator pressed Enter on meanwhile.
    if (enterDropped_) setValueText(console::kNotSentBusy);
    enterDropped_ = false;
    return true;
}

bool ConsoleWidgets::refuseUnsendable(const QString& typed) {
    // The meter's protocol has one byte a character; anything past Latin-1
    // would go out as some other byte.
    const QList<uint> codes = typed.toUcs4();
    const std::optional<std::string> why =
        console::unsendableLine(std::u32string(codes.begin(), codes.end()));
    if (!why) return false;
    s_.dialogs.message(*why, "Error", platform::Buttons::Ok, platform::Icon::Critical);
    return true;
}

void ConsoleWidgets::setSendColour(std::uint32_t rgb) {
    platform::setBackground(c_.lblSendC, rgb);
}

void ConsoleWidgets::setReceiveColour(std::uint32_t rgb) {
    platform::setBackground(c_.lblRcvC, rgb);
}

void ConsoleWidgets::setValueText(const std::string& text) {
    c_.txtValue->setText(platform::latin1(text));
}

void ConsoleWidgets::setValueCaption(const std::string& text) {
    c_.lblValue->setText(platform::latin1(text));
}

void ConsoleWidgets::focusCommand() {
    c_.txtCommand->setFocus();
}

void ConsoleWidgets::clearHelp() {
    lines_.clear();
    if (help_.clear) help_.clear();
}

void ConsoleWidgets::printHelp(const std::string& line) {
    // The main menu wipes the area when some of its menus open.
    if (!lines_.empty() && help_.isBlank && help_.isBlank()) lines_.clear();
    if (help_.drawLine) help_.drawLine(static_cast<int>(lines_.size()), line);
    lines_.push_back(line);
}

void ConsoleWidgets::applyTableColour() {
    if (grid_) grid_->setTextColour(tableColour_);
}

void ConsoleWidgets::findOpenGrid() {
    // A window left with "Menu" is hidden and on its way out.
    if (grid_ && grid_->isHidden()) grid_ = nullptr;
    if (!grid_ && grids_.open) grid_ = grids_.open();
}

void ConsoleWidgets::setTableColour(std::uint32_t rgb) {
    tableColour_ = rgb;
    findOpenGrid();
    applyTableColour();
}

CellTable& ConsoleWidgets::showTable() {
    findOpenGrid();
    if (!grid_) grid_ = grids_.make();
    applyTableColour();
    grid_->show();
    grid_->raise();
    grid_->activateWindow();
    grid_->setNote({});
    // A listing writes only some cells: it starts from what the window shows.
    working_ = grid_->cells();
    return working_;
}

void ConsoleWidgets::tableWritten() {
    if (grid_) grid_->showTable(working_);
}

void ConsoleWidgets::showHeldRam() {
    if (grid_) grid_->ShowRamTable();
}

void ConsoleWidgets::noteGarbledTable(const std::string& line) {
    if (grid_) grid_->setNote({line});
}

} // namespace console
