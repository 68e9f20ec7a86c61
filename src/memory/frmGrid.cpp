/*
 * Shows one memory area of the meter as a fixed-size table of named cells, reads its values block
 * by block over the link and fills them in as each block arrives. A menu command clears the table
 * and has a map builder name the cells for the meter family. It then runs a list of reads; each
 * successful read leaves its reply and address range in s_.memory, the fill functions write the
 * values into cells_, and showCells copies cells_ into Grid1. The RAM table has two pages toggled
 * by cmdNext, read live or taken from values already held in s_.memory. Menu sends a final
 * command, returns to the main menu and deletes the window.
 */
#include "memory/frmGrid.h"

#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/MapBuilders.h"
#include "memory/MemoryMaps.h"
#include "platform/PrintWindow.h"
#include "platform/WidgetKit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

namespace {

// Window size in twips; setFixedSize keeps it, so setGridLayout always divides the same grid
// width.
constexpr int kWidthTw = 9465;
constexpr int kHeightTw = 6765;
// Height of every grid row in twips; the grid is made exactly kRows of these tall plus its frame.
constexpr int kRowTw = 240;
// Grid font sizes on screen and for printing; printClicked switches to the smaller one only for
// the print.
constexpr double kGridPoints = 9.75;
constexpr double kGridPrintPoints = 8.0;
const char* const kFailureText = "Failed to Get data, check connections and restart program.";

} // namespace

frmGrid::frmGrid(Session& s, MainMenuLink menu, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), s_(s),
      menu_(std::move(menu)) {
    setObjectName("frmGrid");
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ui::font("Tahoma", 9.75));
    ui::placeTwips(this, 1260, 1080, kWidthTw, kHeightTw);
    // Fixed at the placed size, because the layout below and the column widths are derived from
    // width() and height().
    setFixedSize(size());

    Grid1 = new QTableWidget(CellTable::kRows, CellTable::kColumns, this);
    Grid1->setObjectName("Grid1");
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setMinimumSectionSize(1);
    Grid1->horizontalHeader()->setMinimumSectionSize(1);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setWordWrap(false);
    Grid1->setTextElideMode(Qt::ElideNone);
    // Every cell gets an item here, so Grid1->item() in showCells never returns null.
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column)
            Grid1->setItem(row, column, new QTableWidgetItem());
    // Clicks on the cells go to the viewport and not to this window's mousePressEvent, so the
    // filter catches them to beep.
    Grid1->viewport()->installEventFilter(this);
    setGridFontSize(kGridPoints);

    const QFont buttonFont = ui::font("Times New Roman", 12);
    cmdPrint = new QPushButton("Print", this);
    cmdPrint->setObjectName("cmdPrint");
    cmdMenu = new QPushButton("Menu", this);
    cmdMenu->setObjectName("cmdMenu");
    cmdNext = new QPushButton("Page 2", this);
    cmdNext->setObjectName("cmdNext");
    // The page button stays hidden until ShowRamTable decides the RAM table has two pages.
    cmdNext->setEnabled(false);
    cmdNext->hide();
    for (QPushButton* b : {cmdPrint, cmdMenu, cmdNext})
        b->setFont(buttonFont);
    lblPageNum = new QLabel("Page 1", this);
    lblPageNum->setObjectName("lblPageNum");
    lblPageNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The table shows all 25 rows; the buttons sit in the strip below it.
    const int frame = 2 * Grid1->frameWidth();
    // At 96 dpi a 240-twip row is 16 px, so the grid is kRows times 16 px plus twice its frame
    // width, tall enough that it never scrolls vertically.
    Grid1->setGeometry(0, 0, width(), CellTable::kRows * ui::twips(kRowTw) + frame);
    // The buttons start 90 twips below the grid, while the page label is placed from the bottom of
    // the window instead.
    const int buttonTop = Grid1->height() + ui::twips(90);
    const int buttonHeight = ui::twips(480);
    cmdPrint->setGeometry(ui::twips(360), buttonTop, ui::twips(1335), buttonHeight);
    cmdMenu->setGeometry(ui::twips(4065), buttonTop, ui::twips(1335), buttonHeight);
    cmdNext->setGeometry(ui::twips(6480), buttonTop, ui::twips(1335), buttonHeight);
    lblPageNum->setGeometry(width() - ui::twips(1200), height() - ui::twips(300), ui::twips(1140),
                            ui::twips(270));

    connect(cmdMenu, &QPushButton::clicked, this, &frmGrid::menuClicked);
    connect(cmdPrint, &QPushButton::clicked, this, &frmGrid::printClicked);
    connect(cmdNext, &QPushButton::clicked, this, &frmGrid::nextClicked);

    setGridLayout();
    showCells();
}

void frmGrid::setGridFontSize(double points) {
    QFont f = ui::font("Courier New", points);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    Grid1->setFont(f);
}

void frmGrid::setGridLayout() {
    for (int row = 0; row < CellTable::kRows; ++row)
        Grid1->setRowHeight(row, ui::twips(kRowTw));
    // Converts the grid's pixel width back to twips. At 96 dpi the 631-px width of the 9465-twip
    // window gives 9465 twips, so each column is lround(9465 / 4.0 - 1.0) = 2365 twips, a quarter
    // of the grid less one twip.
    const int gridTw = static_cast<int>(std::lround(Grid1->width() * 1440.0 / logicalDpiX()));
    const int columnTw = static_cast<int>(std::lround(gridTw / 4.0 - 1.0));
    for (int column = 0; column < CellTable::kColumns; ++column)
        Grid1->setColumnWidth(column, ui::twips(columnTw));
}

void frmGrid::showCells() {
    // Rows above cells_.fixedRows take the button colour as headings and the rest take the base
    // colour; cells_.at takes the column first.
    const QBrush heading = palette().button();
    const QBrush plain = palette().base();
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column) {
            QTableWidgetItem* item = Grid1->item(row, column);
            item->setText(ui::latin1(cells_.at(column, row)));
            item->setBackground(row < cells_.fixedRows ? heading : plain);
        }
}

bool frmGrid::event(QEvent* e) {
    // Row and column sizes are set again each time the window is activated.
    if (e->type() == QEvent::WindowActivate) setGridLayout();
    return QWidget::event(e);
}

// Clicks on the window outside the grid only beep; the click still goes on to QWidget.
void frmGrid::mousePressEvent(QMouseEvent* e) {
    s_.dialogs.beep();
    QWidget::mousePressEvent(e);
}

bool frmGrid::eventFilter(QObject* watched, QEvent* e) {
    // The base filter returns false, so after the beep the click still reaches the table.
    if (watched == Grid1->viewport() && e->type() == QEvent::MouseButtonPress) s_.dialogs.beep();
    return QWidget::eventFilter(watched, e);
}

void frmGrid::closeEvent(QCloseEvent* e) {
    // Never in the middle of a read: the reads still need this window.
    if (LinkIsBusy(s_))
        e->ignore();
    else
        e->accept();
}

// ------------------------------------------------------------ block reads

void frmGrid::blockFailed() {
    // Without a main menu label a failed block shows nothing, because the window itself never
    // reports it.
    if (!menu_.lblGPText) return;
    ui::setBackground(menu_.lblGPText, s_.colours.ClrRed);
    menu_.lblGPText->setText(kFailureText);
}

bool frmGrid::ReadNvBlock() {
    auto& link = s_.link;
    // The command is '*', then the meter address, then the block's read command.
    link.SendStr = "*" + s_.meter.MeterAddr + s_.memory.ReadCmd;
    SendCommand(s_);
    ReceiveReply(s_);
    // On a failed exchange nothing is stored: TblData keeps the previous block's reply and the
    // caller skips the fill.
    if (link.CommFail == 1) {
        blockFailed();
        return false;
    }
    // The reply is copied before the pause and stored only after it; counters pause 2 seconds, the
    // other families 1 second.
    const std::string answer = link.RcvStr;
    WaitSeconds(s_, s_.meter.MeterType == memmap::kCounter ? 2.0f : 1.0f);
    s_.memory.TblData = answer;
    return true;
}

bool frmGrid::ReadRamBlock() {
    auto& link = s_.link;
    auto& m = s_.memory;
    link.SendStr = "*" + s_.meter.MeterAddr + m.ReadCmd;
    SendCommand(s_);
    ReceiveReply(s_);
    if (link.CommFail == 1) {
        blockFailed();
        return false;
    }
    const std::string answer = link.RcvStr;
    WaitSeconds(s_, 1.0f);
    m.TblData = answer;
    // The range comes from the command itself. protocol::hexValue of its third and fourth
    // characters gives the high address, and protocol::countFromChar of its second character gives
    // the number of locations, so low = high - count + 1; for example, a high of 0x42 with a count
    // of 3 gives a low of 0x40.
    const std::string& cmd = m.ReadCmd;
    m.TblHigh =
        static_cast<std::int16_t>(protocol::hexValue(cmd.size() > 2 ? cmd.substr(2, 2) : ""));
    const int count = cmd.size() > 1 ? protocol::countFromChar(cmd[1]) : 0;
    m.TblLow = static_cast<std::int16_t>(m.TblHigh - count + 1);
    return true;
}

void frmGrid::fillNv() {
    FillNvCells(cells_, s_.memory);
    showCells();
}

void frmGrid::fillRam() {
    FillRamCells(cells_, s_.memory);
    showCells();
}

// Runs the reads in order, and a failed read skips only its own block. The range and name offset
// come from the list because ReadNvBlock leaves them alone.
void frmGrid::runNvList(const NvRead* reads, size_t count) {
    auto& m = s_.memory;
    for (size_t i = 0; i < count; ++i) {
        m.ReadCmd = reads[i].command;
        if (!ReadNvBlock()) continue; // its cells stay without values
        // Set only after a successful read, so a failed block leaves the previous range and offset
        // in s_.memory.
        m.TblHigh = static_cast<std::int16_t>(reads[i].high);
        m.TblLow = static_cast<std::int16_t>(reads[i].low);
        m.NameOffset = static_cast<std::int16_t>(reads[i].nameOffset);
        fillNv();
    }
}

void frmGrid::runRamList(const char* const* commands, size_t count) {
    // Menu stays disabled for the whole list, so the window cannot be left between reads.
    cmdMenu->setEnabled(false);
    for (size_t i = 0; i < count; ++i) {
        s_.memory.ReadCmd = commands[i];
        if (ReadRamBlock()) fillRam();
    }
    cmdMenu->setEnabled(true);
    cmdMenu->setFocus();
}

// ------------------------------------------------------------ menu commands

void frmGrid::startEmpty() {
    // A fresh CellTable drops every name and value of the previous map, and the page controls
    // return to page 1 with the button hidden.
    cells_ = CellTable{};
    showCells();
    cmdNext->setEnabled(false);
    cmdNext->hide();
    cmdNext->setText("Page 2");
    lblPageNum->setText("Page 1");
}

void frmGrid::showMainNv() {
    // The guard is held for the whole command, which closeEvent and nextClicked check before
    // acting.
    LinkBusy busy(s_);
    startEmpty();
    show();
    setWindowTitle(ui::latin1(s_.meter.MeterTypeName + " - Main NV Memory"));
    // Each entry is a read command with the low and high addresses and the name offset its block
    // is filled with; the counter family has its own list.
    static const NvRead kMain[] = {
        {"XZ22", 0x00, 0x22, 0}, {"XT3F", 0x23, 0x3F, 0}, {"X26D", 0x6C, 0x6D, 40}};
    static const NvRead kCounter[] = {{"XZ22", 0x00, 0x22, 0},
                                      {"XF31", 0x23, 0x31, 0},
                                      {"X4BF", 0xBC, 0xBF, 130},
                                      {"X46D", 0x6A, 0x6D, 40}};
    // DPM and weight meters share one path and differ only in the map builder; they pause 1 second
    // before the first read, while the counter does not. Any other family keeps the empty table
    // and reads nothing.
    switch (s_.meter.MeterType) {
    case memmap::kDpm:
    case memmap::kWeightMeter:
        if (s_.meter.MeterType == memmap::kDpm)
            BuildDpmMap(s_, cells_);
        else
            BuildWeightMap(s_, cells_);
        showCells();
        cmdMenu->setEnabled(false);
        WaitSeconds(s_, 1.0f);
        runNvList(kMain, std::size(kMain));
        cmdMenu->setEnabled(true);
        cmdMenu->setFocus();
        break;
    case memmap::kCounter:
        BuildCounterMap(s_, cells_);
        showCells();
        cmdMenu->setEnabled(false);
        runNvList(kCounter, std::size(kCounter));
        cmdMenu->setEnabled(true);
        cmdMenu->setFocus();
        break;
    default:
        break;
    }
    // The name offset is reset so later fills start without one.
    s_.memory.NameOffset = 0;
}

void frmGrid::showCustomCurve() {
    LinkBusy busy(s_);
    // Menu is disabled before the table is cleared, and VfCurve is set to 0 before BuildCurveMap
    // is given the session; showVfCurve sets it to 1 for the same builder.
    cmdMenu->setEnabled(false);
    s_.memory.VfCurve = 0;
    startEmpty();
    show();
    setWindowTitle(ui::latin1(s_.meter.MeterTypeName + " - Custom Curve NV Memory"));
    BuildCurveMap(s_, cells_);
    showCells();
    static const NvRead kCurve[] = {{"XL69", 0x55, 0x69, 64}, {"XL54", 0x40, 0x54, 64}};
    runNvList(kCurve, std::size(kCurve));
    s_.memory.NameOffset = 0;
    cmdMenu->setEnabled(true);
    cmdMenu->setFocus();
}

void frmGrid::showVfCurve() {
    LinkBusy busy(s_);
    s_.memory.VfCurve = 1;
    startEmpty();
    show();
    setWindowTitle(ui::latin1(s_.meter.MeterTypeName + " - VF Custom Curve NV Memory"));
    BuildCurveMap(s_, cells_);
    showCells();
    // The VF area D6-FF is labelled as the main area 40-69.
    static const NvRead kVfCurve[] = {{"XLFF", 0xEB, 0xFF, 214}, {"XLEA", 0xD6, 0xEA, 214}};
    runNvList(kVfCurve, std::size(kVfCurve));
}

void frmGrid::showRam() {
    // The RAM table always opens on page 1.
    s_.memory.RamPage = 1;
    s_.memory.RamHeld = 0; // the menu's RAM table always reads the meter
    startEmpty();
    show();
    ShowRamTable();
}

void frmGrid::readRamPage() {
    static const char* const kDpm1[] = {"GZ42", "GZ65", "GQ7F"};
    static const char* const kDpm2[] = {"GZA6", "GZC9", "GTE6"};
    static const char* const kWeight1[] = {"GZ36", "GZ59", "GN70", "G37F"};
    static const char* const kWeight2[] = {"GZA6", "GZC9", "GSE5"};
    static const char* const kCounter1[] = {"GZ32", "GZ55", "GR70", "G37F"};
    static const char* const kCounter2[] = {"GZA2", "GZC5", "GWE5"};
    // Any page other than 1 reads the second list. Each family has its own pair of lists, and an
    // unknown family reads nothing.
    const bool second = s_.memory.RamPage != 1;
    switch (s_.meter.MeterType) {
    case memmap::kDpm:
        second ? runRamList(kDpm2, std::size(kDpm2)) : runRamList(kDpm1, std::size(kDpm1));
        break;
    case memmap::kWeightMeter:
        second ? runRamList(kWeight2, std::size(kWeight2))
               : runRamList(kWeight1, std::size(kWeight1));
        break;
    case memmap::kCounter:
        second ? runRamList(kCounter2, std::size(kCounter2))
               : runRamList(kCounter1, std::size(kCounter1));
        break;
    default:
        break;
    }
}

void frmGrid::ShowRamTable() {
    LinkBusy busy(s_);
    auto& m = s_.memory;
    // The page button shows when the table is read live or when the held values span two areas;
    // held values of one span show a single page.
    const bool pages = m.RamHeld == 0 || m.RamSpan == 2;
    cmdNext->setEnabled(pages);
    cmdNext->setVisible(pages);
    // The label names the page shown, and the button names the page it leads to.
    lblPageNum->setText(m.RamPage == 1 ? "Page 1" : "Page 2");
    cmdNext->setText(m.RamPage == 1 ? "Page 2" : "Page 1");
    setWindowTitle(ui::latin1(s_.meter.MeterTypeName + " RAM"));

    switch (s_.meter.MeterType) {
    case memmap::kDpm:
        BuildDpmRamMap(s_, cells_);
        break;
    case memmap::kWeightMeter:
        BuildWeightRamMap(s_, cells_);
        break;
    case memmap::kCounter:
        BuildCounterRamMap(s_, cells_);
        break;
    default:
        return; // an unknown family gets an empty table
    }
    showCells();
    // Live: the read lists fill the table block by block.
    if (m.RamHeld == 0) {
        readRamPage();
        return;
    }
    // With two held spans, page 1 takes the low span's range and data and page 2 the high span's;
    // with one span, TblHigh, TblLow and TblData are used as already held.
    if (m.RamSpan == 2) {
        if (m.RamPage == 1) {
            m.TblHigh = m.RamLowTo;
            m.TblLow = m.RamLowFrom;
            m.TblData = m.RamLowData;
        } else {
            m.TblLow = m.RamHighFrom;
            m.TblHigh = m.RamHighTo;
            m.TblData = m.RamHighData;
        }
    }
    fillRam();
}

// ------------------------------------------------------------ buttons

void frmGrid::nextClicked() {
    if (LinkIsBusy(s_)) return; // a page is still being read
    // 3 - page flips 1 to 2 and 2 to 1.
    s_.memory.RamPage = static_cast<std::int16_t>(3 - s_.memory.RamPage);
    ShowRamTable();
}

void frmGrid::menuClicked() {
    // Refused while a block is being read: the stop command must not cut into
    // an exchange, and the reads still need this window.
    if (LinkIsBusy(s_)) return;
    {
        LinkBusy busy(s_);
        // The send has its own busy scope, and then one event pass runs before the main menu is
        // shown under a wait cursor.
        s_.link.SendStr = "*" + s_.meter.MeterAddr + "A1";
        SendCommand(s_);
    }
    s_.pump.yieldOnce();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (menu_.returnToMenu) menu_.returnToMenu();
    QApplication::restoreOverrideCursor();
    // The window is hidden and deleted later rather than closed, so closeEvent's busy check is not
    // involved here.
    hide();
    deleteLater(); // the next opening starts from an empty table
}

void frmGrid::printClicked() {
    // Prints with the smaller grid font, then restores the screen font and sets the row and column
    // sizes again.
    setGridFontSize(kGridPrintPoints);
    if (menu_.printer) PrintWindowImage(this, *menu_.printer, s_.dialogs);
    setGridFontSize(kGridPoints);
    setGridLayout();
}
