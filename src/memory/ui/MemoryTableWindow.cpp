/*
 * Shows one memory area of the meter as a fixed-size table of named cells, filled step by step by
 * memory::readTable or given ready through showTable. A menu command clears cells_ and the note,
 * shows the window with its caption and runs the plan planFor gives for that table and family.
 * Each step hands back the whole table, which replaces cells_ and is copied into Grid1 by
 * showCells. Failed blocks are reported on the main menu label, and garbled ones are listed in
 * lblNote. Ctrl+C copies the selection as tab-separated text, and Menu sends a final command,
 * returns to the main menu and marks the window discarded before deleting it.
 */
#include "memory/ui/MemoryTableWindow.h"

#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/MemoryReader.h"
#include "memory/TableText.h"
#include "platform/ui/PrintWindow.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

namespace memory {

using meterlink::hex2;
using meterlink::LinkBusy;
using meterlink::linkIsBusy;
using meterlink::send;
using platform::PrintWindowImage;
using session::CellTable;
using session::Session;

namespace {

// Window size in twips; setFixedSize keeps it, so setGridLayout always divides the same grid
// width.
constexpr int kWidthTw = 9465;
constexpr int kHeightTw = 6765;
constexpr int kRowTw = 240;
constexpr double kGridPoints = 9.75;
constexpr double kGridPrintPoints = 8.0;
const char* const kFailureText = "Failed to Get data, check connections and restart program.";

} // namespace

MemoryTableWindow::MemoryTableWindow(Session& s, MainMenuLink menu, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), s_(s),
      menu_(std::move(menu)) {
    setObjectName("frmGrid");
    platform::setWindowRole(this, session::WindowRole::Other);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(platform::font("Tahoma", 9.75));
    platform::placeTwips(this, 1260, 1080, kWidthTw, kHeightTw);
    setFixedSize(size());

    Grid1 = new QTableWidget(CellTable::kRows, CellTable::kColumns, this);
    Grid1->setObjectName("Grid1");
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setMinimumSectionSize(1);
    Grid1->horizontalHeader()->setMinimumSectionSize(1);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A block of cells can be selected to be copied.
    Grid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setWordWrap(false);
    Grid1->setTextElideMode(Qt::ElideNone);
    // Every cell gets an item here, so Grid1->item() in showCells and setTextColour never returns
    // null.
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column)
            Grid1->setItem(row, column, new QTableWidgetItem());
    // The viewport filter catches clicks on the cells to beep, and the filter on Grid1 itself
    // catches Ctrl+C, since key presses arrive at the table.
    Grid1->viewport()->installEventFilter(this);
    Grid1->installEventFilter(this);
    setGridFontSize(kGridPoints);

    const QFont buttonFont = platform::font("Times New Roman", 12);
    cmdPrint = new QPushButton("Print", this);
    cmdPrint->setObjectName("cmdPrint");
    cmdMenu = new QPushButton("Menu", this);
    cmdMenu->setObjectName("cmdMenu");
    cmdNext = new QPushButton("Page 2", this);
    cmdNext->setObjectName("cmdNext");
    cmdNext->setEnabled(false);
    cmdNext->hide();
    for (QPushButton* b : {cmdPrint, cmdMenu, cmdNext})
        b->setFont(buttonFont);
    lblPageNum = new QLabel("Page 1", this);
    lblPageNum->setObjectName("lblPageNum");
    lblPageNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The note is red 8-point text that wraps within its box.
    lblNote = new QLabel(this);
    lblNote->setObjectName("lblNote");
    lblNote->setWordWrap(true);
    lblNote->setAlignment(Qt::AlignCenter);
    lblNote->setFont(platform::font("Tahoma", 8, false));
    {
        QPalette red = lblNote->palette();
        red.setColor(QPalette::WindowText, platform::colour(0xFF0000));
        lblNote->setPalette(red);
    }

    // The table shows all 25 rows; the buttons sit in the strip below it.
    const int frame = 2 * Grid1->frameWidth();
    // At 96 dpi a 240-twip row is 16 px, so the grid is kRows times 16 px plus twice its frame
    // width and never scrolls vertically.
    Grid1->setGeometry(0, 0, width(), CellTable::kRows * platform::twips(kRowTw) + frame);
    const int buttonTop = Grid1->height() + platform::twips(90);
    const int buttonHeight = platform::twips(480);
    cmdPrint->setGeometry(platform::twips(360), buttonTop, platform::twips(1335), buttonHeight);
    cmdMenu->setGeometry(platform::twips(4065), buttonTop, platform::twips(1335), buttonHeight);
    cmdNext->setGeometry(platform::twips(6480), buttonTop, platform::twips(1335), buttonHeight);
    lblPageNum->setGeometry(width() - platform::twips(1200), height() - platform::twips(300),
                            platform::twips(1140), platform::twips(270));
    // The note has the same top and height as the buttons and runs from 1755 to 4005 twips, in the
    // gap between Print (ending at 1695) and Menu (starting at 4065).
    lblNote->setGeometry(platform::twips(1755), buttonTop, platform::twips(2250), buttonHeight);

    connect(cmdMenu, &QPushButton::clicked, this, &MemoryTableWindow::menuClicked);
    connect(cmdPrint, &QPushButton::clicked, this, &MemoryTableWindow::printClicked);
    connect(cmdNext, &QPushButton::clicked, this, &MemoryTableWindow::nextClicked);

    setGridLayout();
    showCells();
}

void MemoryTableWindow::setGridFontSize(double points) {
    QFont f = platform::font("Courier New", points);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    Grid1->setFont(f);
}

void MemoryTableWindow::setGridLayout() {
    for (int row = 0; row < CellTable::kRows; ++row)
        Grid1->setRowHeight(row, platform::twips(kRowTw));
    // At 96 dpi the 631-px grid gives 9465 twips, so each column is lround(9465 / 4.0 - 1.0) =
    // 2365 twips.
    const int gridTw = static_cast<int>(std::lround(Grid1->width() * 1440.0 / logicalDpiX()));
    const int columnTw = static_cast<int>(std::lround(gridTw / 4.0 - 1.0));
    for (int column = 0; column < CellTable::kColumns; ++column)
        Grid1->setColumnWidth(column, platform::twips(columnTw));
}

void MemoryTableWindow::showCells() {
    // Rows above cells_.fixedRows take the button colour as headings; cells_.at takes the column
    // first.
    const QBrush heading = palette().button();
    const QBrush plain = palette().base();
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column) {
            QTableWidgetItem* item = Grid1->item(row, column);
            item->setText(platform::latin1(cells_.at(column, row)));
            item->setBackground(row < cells_.fixedRows ? heading : plain);
        }
}

bool MemoryTableWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) setGridLayout();
    return QWidget::event(e);
}

void MemoryTableWindow::mousePressEvent(QMouseEvent* e) {
    s_.dialogs.beep();
    QWidget::mousePressEvent(e);
}

// Copy is handled and consumed here by returning true, so the table's own key handling does not
// see it. Other events go on to the base filter, which lets clicks reach the table after the beep.
bool MemoryTableWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Grid1 && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        copyCells();
        return true;
    }
    if (watched == Grid1->viewport() && e->type() == QEvent::MouseButtonPress) s_.dialogs.beep();
    return QWidget::eventFilter(watched, e);
}

std::string MemoryTableWindow::selectedText() const {
    const QList<QTableWidgetSelectionRange> ranges = Grid1->selectedRanges();
    // With no selection the whole table is copied; otherwise only the first range is used, and
    // tableAsTabText clips its bounds to the table.
    if (ranges.isEmpty()) return memory::tableAsTabText(cells_);
    const QTableWidgetSelectionRange& r = ranges.front();
    return memory::tableAsTabText(cells_, r.topRow(), r.leftColumn(), r.bottomRow(),
                                  r.rightColumn());
}

void MemoryTableWindow::copyCells() {
    QGuiApplication::clipboard()->setText(platform::latin1(selectedText()));
}

void MemoryTableWindow::closeEvent(QCloseEvent* e) {
    // Not in the middle of a read, which would go on unseen; but when the
    // program ends the read stops anyway and the window goes with the rest.
    if (linkIsBusy(s_) && !s_.link.ending)
        e->ignore();
    else
        e->accept();
}

// ------------------------------------------------------------ showing tables

void MemoryTableWindow::showTable(const CellTable& table,
                                  const std::optional<std::string>& caption) {
    // The given table replaces cells_ whole, and the previous table's note and page button go.
    cells_ = table;
    setNote({});
    cmdNext->setEnabled(false);
    cmdNext->hide();
    show();
    if (caption) setWindowTitle(platform::latin1(*caption));
    showCells();
}

void MemoryTableWindow::setTextColour(std::uint32_t rgb) {
    // A QColor made from a QRgb ignores the alpha byte, so 0xFF0000 gives opaque red. The colour
    // stays on the items until set again, because showCells sets only text and background.
    const QBrush brush{QColor(QRgb(rgb))};
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column)
            Grid1->item(row, column)->setForeground(brush);
}

void MemoryTableWindow::blockFailed() {
    if (!menu_.lblGPText) return;
    platform::setBackground(menu_.lblGPText, s_.colours.ClrRed);
    menu_.lblGPText->setText(kFailureText);
}

void MemoryTableWindow::setNote(const std::vector<std::string>& reads) {
    if (reads.empty()) {
        lblNote->clear();
        lblNote->setToolTip({});
        return;
    }
    // Lists every read given, in order; two reads give "Garbled replies: " followed by both,
    // separated by a comma.
    std::string text = reads.size() == 1 ? "Garbled reply: " : "Garbled replies: ";
    for (size_t i = 0; i < reads.size(); ++i)
        text += (i ? ", " : "") + reads[i];
    lblNote->setText(platform::latin1(text));
    lblNote->setToolTip(QStringLiteral(
        "These replies did not come as the hex digits their reads ask for (noise on the "
        "line, or two meters answering at once): the values in their cells may not be the "
        "meter's. Read the table again."));
}

void MemoryTableWindow::runPlan(const memory::TablePlan& plan) {
    // The busy guard is held through the whole plan, so closeEvent and nextClicked refuse until it
    // ends.
    LinkBusy busy(s_);
    if (plan.lockMenu) cmdMenu->setEnabled(false);
    setNote({});
    // The reads keep the event loop running; should the window go meanwhile,
    // the rest of the reading is shown nowhere.
    QPointer<MemoryTableWindow> self(this);
    // Garbled reads accumulate over the plan, so the note names all of them and not just the
    // latest.
    std::vector<std::string> garbled;
    readTable(s_, plan, [self, &plan, &garbled](const CellTable& table, const ReadEvent& e) {
        // A step that arrives after the window is gone is dropped.
        if (!self) return;
        self->cells_ = table;
        self->showCells();
        if (e.kind == ReadEvent::Kind::BlockFailed) self->blockFailed();
        if (e.kind == ReadEvent::Kind::BlockMalformed) {
            // e.block indexes plan.reads; the label is the read command followed by its low and
            // high addresses in hex.
            const memory::BlockRead& r = plan.reads[e.block];
            garbled.push_back(std::string(r.command) + " (" + hex2(unsigned(r.low)) + "-" +
                              hex2(unsigned(r.high)) + ")");
            self->setNote(garbled);
        }
    });
    // A window deleted during the reads is not touched again, and Menu is re-enabled only if this
    // plan disabled it.
    if (!self || !plan.lockMenu) return;
    cmdMenu->setEnabled(true);
    cmdMenu->setFocus();
}

// ------------------------------------------------------------ menu commands

void MemoryTableWindow::startEmpty() {
    cells_ = CellTable{};
    setNote({});
    showCells();
    cmdNext->setEnabled(false);
    cmdNext->hide();
    cmdNext->setText("Page 2");
    lblPageNum->setText("Page 1");
}

void MemoryTableWindow::openTable(memory::Table table) {
    LinkBusy busy(s_);
    startEmpty();
    show();
    setWindowTitle(platform::latin1(memory::tableCaption(table, s_.meter.MeterTypeName)));
    // Without a plan for this table and family, the table stays as startEmpty left it.
    if (auto plan = memory::planFor(table, s_.meter.family())) runPlan(*plan);
}

void MemoryTableWindow::showMainNv() {
    openTable(memory::Table::MainNv);
}

void MemoryTableWindow::showCustomCurve() {
    // VfCurve is set in the session before the table is opened and read.
    s_.memory.VfCurve = false;
    openTable(memory::Table::CustomCurve);
}

void MemoryTableWindow::showVfCurve() {
    s_.memory.VfCurve = true;
    openTable(memory::Table::VfCurve);
}

void MemoryTableWindow::showRam() {
    s_.memory.RamPage = 1;
    s_.memory.RamHeld = false; // the menu's RAM table always reads the meter
    startEmpty();
    show();
    ShowRamTable();
}

void MemoryTableWindow::ShowRamTable() {
    LinkBusy busy(s_);
    auto& m = s_.memory;
    // The page button shows when the table is read live, or when the held values span two areas.
    const bool pages = !m.RamHeld || m.RamSpan == 2;
    cmdNext->setEnabled(pages);
    cmdNext->setVisible(pages);
    lblPageNum->setText(m.RamPage == 1 ? "Page 1" : "Page 2");
    cmdNext->setText(m.RamPage == 1 ? "Page 2" : "Page 1");
    show();
    setWindowTitle(
        platform::latin1(memory::tableCaption(memory::Table::Ram, s_.meter.MeterTypeName)));

    // Live reading runs the plan for the family and the current page.
    if (!m.RamHeld) {
        if (auto plan = memory::planFor(memory::Table::Ram, s_.meter.family(), m.RamPage))
            runPlan(*plan);
        return; // an unknown family gets an empty table
    }
    // Nothing is read here, so the note is cleared; when heldRamTable gives nothing, cells_ and
    // Grid1 keep what they showed.
    setNote({});
    if (auto table = heldRamTable(s_)) {
        cells_ = *table;
        showCells();
    }
}

// ------------------------------------------------------------ buttons

void MemoryTableWindow::nextClicked() {
    if (linkIsBusy(s_)) return; // a page is still being read
    // 3 - page flips 1 to 2 and 2 to 1.
    s_.memory.RamPage = static_cast<std::int16_t>(3 - s_.memory.RamPage);
    ShowRamTable();
}

void MemoryTableWindow::menuClicked() {
    // Refused while a block is being read: the stop command must not cut into
    // an exchange, and the reads still need this window.
    if (linkIsBusy(s_)) return;
    {
        LinkBusy busy(s_);
        // A1 is sent in its own busy scope; then one event pass runs and the main menu is shown
        // under a wait cursor.
        send(s_, "A1");
    }
    s_.pump.yieldOnce();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (menu_.returnToMenu) menu_.returnToMenu();
    QApplication::restoreOverrideCursor();
    hide();
    // Set before deletion so that a caller holding the window knows the next table needs a new
    // one.
    discarded_ = true;
    deleteLater(); // the next opening starts from an empty table
}

void MemoryTableWindow::printClicked() {
    // Prints with the smaller grid font, then restores the screen font and sets the row and column
    // sizes again.
    setGridFontSize(kGridPrintPoints);
    if (menu_.printer) PrintWindowImage(this, *menu_.printer, s_.dialogs);
    setGridFontSize(kGridPoints);
    setGridLayout();
}

} // namespace memory
