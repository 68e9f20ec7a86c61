/*
 * Drives a MemoryTableWindow against the simulated meter. After each show call it checks what the
 * meter heard, the window title, cell text, colours and button states. SetUp opens a fresh window
 * wired to the fixture's session, printer and menu label, plus a callback that only counts returns
 * to the menu. TearDown deletes whatever window is left. Several tests hook f.pump.onYield, which
 * runs while a read waits on the line, to watch or poke the window mid-read. The last tests check
 * the table's clipboard text and the CSV and tab-text helpers on their own.
 */
#include "MemoryWindowFixture.h"

#include "memory/MemoryMaps.h"
#include "memory/TableText.h"
#include "memory/ui/MemoryTableWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace memory;
using namespace session;

namespace {

class GridWindowTest : public MemoryWindowTest {
  protected:
    // A QPointer becomes null once the window deletes itself, after Menu or a close. TearDown's
    // delete of grid.data() then deletes a null pointer, which does nothing.
    QPointer<MemoryTableWindow> grid;
    // Counts calls of the link's returnToMenu callback, so it stays 0 when the window refuses to
    // go back to the menu.
    int returnsToMenu = 0;

    void SetUp() override {
        // The base fixture must be set up first, because openGrid uses its session, printer and
        // label.
        MemoryWindowTest::SetUp();
        grid = openGrid();
    }
    void TearDown() override {
        delete grid.data();
        MemoryWindowTest::TearDown();
    }

    // Returns a new window that the caller owns. The link gives it the menu's label for failure
    // messages, the fake printer for Print and the counting callback.
    MemoryTableWindow* openGrid() {
        MemoryTableWindow::MainMenuLink link;
        link.lblGPText = lblGPText;
        link.printer = &f.printer;
        link.returnToMenu = [this] { ++returnsToMenu; };
        return new MemoryTableWindow(f.s, link);
    }

    // Arguments are column then row, the reverse of QTableWidget::item. The cell must already hold
    // an item.
    std::string cell(int column, int row) const {
        return grid->Grid1->item(row, column)->text().toStdString();
    }
    // Characters from..from+n-1 (from 1) of a cell.
    std::string chars(int column, int row, size_t from, size_t n) const {
        const std::string t = cell(column, row);
        // A cell shorter than `from` gives an empty string. In an 18-character cell, chars(c, r,
        // 14, 2) returns characters 14 and 15, where a byte's two hex digits sit.
        return t.size() >= from ? t.substr(from - 1, n) : std::string();
    }
    // Eighteen blanks: the width of a cell with a 12-character name field and six value
    // characters.
    std::string blank() const { return std::string(18, ' '); }

    // Microsecond times of the program's writes to the fake port, in order, used to check the
    // pauses between commands.
    std::vector<std::int64_t> writeTimes() const {
        std::vector<std::int64_t> t;
        for (const auto& w : f.port.writes)
            t.push_back(w.atUs);
        return t;
    }
};

// A cell as the names leave it before any value arrives: the name padded to 18 characters.
std::string nameOnly(const char* field) {
    return memory::nameCell(field);
}

TEST_F(GridWindowTest, DpmMainTableFillsEveryNamedCell) {
    sim::Meter& meter = connect(1);
    std::vector<bool> menuEnabled;
    // Records the Menu button's state at every wait of the read, so the test can see it was off
    // while blocks were on the line.
    f.pump.onYield = [&] { menuEnabled.push_back(grid->cmdMenu->isEnabled()); };
    grid->showMainNv();
    f.pump.onYield = nullptr;

    // The DPM main table is read in four blocks, in this order.
    EXPECT_EQ(heard(), (std::vector<std::string>{"X110", "XZ22", "XT3F", "X26D"}));
    EXPECT_EQ(grid->windowTitle().toStdString(), " DPM - Main NV Memory");
    // SETPT1 spans three locations: the low byte of location 01, then the word of location 00,
    // making six digits after the 12-character name.
    EXPECT_EQ(cell(0, 0), "01L SETPT1  " + hex2of(meter.nv[1]) + hex4(meter.nv[0]));
    EXPECT_EQ(chars(0, 3, 14, 2), hex2of(meter.nv[0x0F]));
    EXPECT_EQ(chars(3, 8, 14, 2), hex2of(meter.nv[0x3C]));
    // Shifting right by 8 takes the high byte of location 6D, which the names call 6DH.
    EXPECT_EQ(chars(3, 20, 14, 2), hex2of(meter.nv[0x6D] >> 8));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 25; ++r) {
            const std::string t = cell(c, r);
            if (t.empty()) continue;
            // Characters 13 to 18 hold the value, so every named cell must have received at least
            // one digit.
            EXPECT_NE(t.substr(12), "      ") << "cell " << c << "," << r << " '" << t << "'";
        }
    // Column 3 has no names on these rows, so they stay empty.
    for (int row : {7, 16, 21, 22, 23, 24})
        EXPECT_EQ(cell(3, row), "") << row;
    // Heading style on the three fixed rows.
    EXPECT_NE(grid->Grid1->item(2, 0)->background(), grid->Grid1->item(3, 0)->background());
    EXPECT_FALSE(menuEnabled.empty());
    // The last observed wait came before the reads ended and Menu was still off then; once
    // showMainNv returns it is on again.
    EXPECT_FALSE(menuEnabled.back()) << "Menu stays disabled during the reads";
    EXPECT_TRUE(grid->cmdMenu->isEnabled());
    // The read leaves NameOffset and the link's busy count back at 0.
    EXPECT_EQ(f.s.memory.NameOffset, 0);
    EXPECT_EQ(f.s.link.busy, 0);
}

TEST_F(GridWindowTest, DpmMainTableWithAFailedSecondBlock) {
    // Board class 3 makes the table use the class-3 calibration names, which the test reads back
    // in column 1.
    sim::Meter& meter = connect(1, 3);
    // The meter never hears XT3F, so the block for locations 23 to 3F gets no answer while the
    // other blocks do.
    line.lose = {"*0XT3F"};
    lblGPText->show();
    grid->showMainNv();

    EXPECT_EQ(heard(), (std::vector<std::string>{"X110", "XZ22", "X26D"}));
    EXPECT_EQ(cell(1, 7).substr(0, 12), "1FL CALJTC1 ") << "board class 3 from INPTYPE";
    EXPECT_EQ(chars(1, 3, 14, 2), hex2of(meter.nv[0x1D])); // 00-22 have values
    EXPECT_EQ(chars(1, 10, 14, 2), hex2of(meter.nv[0x20] >> 8));
    EXPECT_EQ(chars(3, 19, 14, 2), hex2of(meter.nv[0x6D])); // 6C-6D too
    EXPECT_EQ(cell(1, 15), nameOnly("23L CALSTC1"));        // 23-3F do not
    EXPECT_EQ(cell(2, 3), nameOnly("28L CAL3WA1"));
    EXPECT_EQ(cell(3, 14), nameOnly("3FL CALANCG1"));
    // The failure is written in red to the main menu's label, and Menu is enabled again
    // afterwards.
    EXPECT_EQ(lblGPText->text().toStdString(),
              "Failed to Get data, check connections and restart program.");
    EXPECT_EQ(labelColour(), 0xFF0000u);
    EXPECT_TRUE(grid->cmdMenu->isEnabled());
}

// A garbled reply is shown as it came, but a note beside the table names
// it, so nobody copies its cells as the meter's values; the table and the
// buttons stay where they were.
TEST_F(GridWindowTest, AGarbledReplyIsNotedBesideTheTable) {
    connect(1);
    const QRect table = grid->Grid1->geometry();
    // Puts a stray q in front of the meter's answer to the XT3F block; the block itself still
    // arrives and is shown.
    junk.before["*0XT3F"] = "q";
    grid->showMainNv();
    EXPECT_EQ(grid->lblNote->text().toStdString(), "Garbled reply: XT3F (23-3F)");
    EXPECT_FALSE(grid->lblNote->toolTip().isEmpty());
    EXPECT_TRUE(grid->lblNote->isVisibleTo(grid));
    EXPECT_EQ(grid->Grid1->geometry(), table);
    // The note lies inside the window and overlaps none of the table, buttons or page label, so
    // the layout stays as it was.
    EXPECT_TRUE(grid->rect().contains(grid->lblNote->geometry()));
    for (QWidget* w : std::initializer_list<QWidget*>{grid->Grid1, grid->cmdPrint, grid->cmdMenu,
                                                      grid->cmdNext, grid->lblPageNum})
        EXPECT_FALSE(grid->lblNote->geometry().intersects(w->geometry()))
            << w->objectName().toStdString();
    EXPECT_TRUE(lblGPText->text().isEmpty()); // the block came: no failure on the menu

    // With two garbled blocks the note turns plural and lists them in the order they were read.
    junk.before["*0X26D"] = "q";
    grid->showMainNv();
    EXPECT_EQ(grid->lblNote->text().toStdString(), "Garbled replies: XT3F (23-3F), X26D (6C-6D)");

    // Read again with a quiet line: no note.
    junk.before.clear();
    grid->showMainNv();
    EXPECT_EQ(grid->lblNote->text().toStdString(), "");
}

TEST_F(GridWindowTest, CounterTableShowsItsAnalogCalibrationAsThreeCToThreeF) {
    sim::Meter& meter = connect(3);
    grid->showMainNv();

    // A counter's main table is read with different commands from the DPM's.
    EXPECT_EQ(heard(), (std::vector<std::string>{"XZ22", "XF31", "X4BF", "X46D"}));
    // Location BC is shown as 3C. A byte cell holds two digits and three blanks after the name
    // field.
    EXPECT_EQ(cell(3, 6), "3CL CALANVO1 " + hex2of(meter.nv[0xBC]) + "   ");
    EXPECT_EQ(cell(3, 7), "3CH CALANVO2 " + hex2of(meter.nv[0xBC] >> 8) + "   ");
    EXPECT_EQ(chars(3, 13, 14, 2), hex2of(meter.nv[0xBF] >> 8));
    EXPECT_EQ(chars(3, 15, 14, 2), hex2of(meter.nv[0x6A]));
    // Rows 5, 23 and 24 carry no names on a counter and stay empty in all four columns.
    for (int c = 0; c < 4; ++c)
        for (int row : {5, 23, 24})
            EXPECT_EQ(cell(c, row), "") << c << "," << row;
    // A counter needs two seconds after each memory read.
    const auto t = writeTimes();
    ASSERT_EQ(t.size(), 4u);
    // Each write is compared with the one before it, so four writes give three gaps to check.
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_GE(t[i] - t[i - 1], 2'000'000) << i;
}

TEST_F(GridWindowTest, VfCurveOnACounterIsLabelledAsTheMainArea) {
    sim::Meter& meter = connect(3);
    std::vector<bool> menuEnabled;
    bool menuClickedDuringRead = false;
    // On the first wait after the first write, clicks Menu once. The window must refuse:
    // returnsToMenu stays 0 and the window still exists.
    f.pump.onYield = [&] {
        menuEnabled.push_back(grid->cmdMenu->isEnabled());
        if (!menuClickedDuringRead && f.port.writes.size() == 1) {
            menuClickedDuringRead = true;
            grid->cmdMenu->click(); // refused: a block is being read
        }
    };
    grid->showVfCurve();
    f.pump.onYield = nullptr;

    // The VF curve is read in two blocks.
    EXPECT_EQ(heard(), (std::vector<std::string>{"XLFF", "XLEA"}));
    EXPECT_EQ(returnsToMenu, 0);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->windowTitle().toStdString(), " Counter - VF Custom Curve NV Memory");
    EXPECT_TRUE(f.s.memory.VfCurve);
    const auto t = writeTimes();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_GE(t[1] - t[0], 2'000'000);
    // The read also waits two seconds after its last write before it returns.
    EXPECT_GE(f.clock.nowUs() - t[1], 2'000'000);
    // D6 is shown as 40, EB as 55, E6 (the fifth-and-later nibbles) as 50.
    EXPECT_EQ(chars(0, 0, 15, 4), hex4(meter.nv[0xD6]));
    EXPECT_EQ(cell(2, 3), "55 T0        " + hex4(meter.nv[0xEB]) + " ");
    // Location E6 fills four rows with one nibble each at character 11. The row-4 cell takes the
    // last hex digit and the row-7 cell takes the first.
    EXPECT_EQ(chars(1, 4, 11, 1), hex4(meter.nv[0xE6]).substr(3, 1));
    EXPECT_EQ(chars(1, 7, 11, 1), hex4(meter.nv[0xE6]).substr(0, 1));
    EXPECT_EQ(chars(2, 23, 14, 4), hex4(meter.nv[0xFF]));
    // The curve has one fixed row, so row 0 is styled as a heading and row 1 is not.
    EXPECT_EQ(grid->Grid1->item(0, 0)->background() == grid->Grid1->item(1, 0)->background(),
              false);
    // Unlike the main table's read, this read never disables Menu.
    for (bool on : menuEnabled)
        EXPECT_TRUE(on) << "Menu stays as it is during the VF reads";
}

TEST_F(GridWindowTest, MainCustomCurveReadsFortyToSixtyNine) {
    sim::Meter& meter = connect(1);
    grid->showCustomCurve();
    EXPECT_EQ(heard(), (std::vector<std::string>{"XL69", "XL54"}));
    EXPECT_EQ(grid->windowTitle().toStdString(), " DPM - Custom Curve NV Memory");
    EXPECT_FALSE(f.s.memory.VfCurve);
    // Location 55 fills four digits from character 14, while location 45 fills two.
    EXPECT_EQ(chars(2, 3, 14, 4), hex4(meter.nv[0x55]));
    EXPECT_EQ(chars(0, 2, 14, 2), hex2of(meter.nv[0x45]));
    EXPECT_TRUE(grid->cmdMenu->isEnabled());
}

TEST_F(GridWindowTest, RamPagesOfAWeightMeter) {
    sim::Meter& meter = connect(2);
    f.s.memory.RamHeld = true; // the menu's RAM table reads the meter anyway
    grid->showRam();

    // Page 1 of a weight meter's RAM takes four reads.
    EXPECT_EQ(heard(), (std::vector<std::string>{"GZ36", "GZ59", "GN70", "G37F"}));
    EXPECT_EQ(grid->windowTitle().toStdString(), " Weight Meter RAM");
    // The page button is labelled with the page it leads to, and the label names the page shown.
    EXPECT_EQ(grid->lblPageNum->text().toStdString(), "Page 1");
    EXPECT_EQ(grid->cmdNext->text().toStdString(), "Page 2");
    EXPECT_FALSE(grid->cmdNext->isHidden());
    EXPECT_TRUE(grid->cmdNext->isEnabled());
    // Location 14 heads page 1 on a weight meter.
    EXPECT_EQ(cell(0, 0), "14 GROSS1    " + hex2of(meter.ram[0x14]) + "   ");
    EXPECT_EQ(chars(3, 21, 14, 2), hex2of(meter.ram[0x7F]));
    EXPECT_EQ(chars(3, 17, 14, 2), hex2of(meter.ram[0x70]));

    // Going to page 2 adds three reads after the first four.
    grid->cmdNext->click();
    const std::vector<std::string> both = {"GZ36", "GZ59", "GN70", "G37F", "GZA6", "GZC9", "GSE5"};
    EXPECT_EQ(heard(), both);
    EXPECT_EQ(grid->lblPageNum->text().toStdString(), "Page 2");
    EXPECT_EQ(grid->cmdNext->text().toStdString(), "Page 1");
    // Page 2 starts at location 84 in row 4, so the first rows of column 0 are blank.
    EXPECT_EQ(cell(0, 0), blank());
    EXPECT_EQ(cell(0, 4), "84 SETPT11   " + hex2of(meter.ram[0x84]) + "   ");
    EXPECT_EQ(chars(3, 23, 14, 2), hex2of(meter.ram[0xE5]));
    EXPECT_EQ(cell(3, 24), blank());
    // Location D6 has only its location as a name on this page, yet it still gets a value at
    // characters 14 and 15.
    EXPECT_EQ(cell(3, 8), nameOnly("D6").substr(0, 13) + hex2of(meter.ram[0xD6]) + "   ");
    // No cell of page 1 is left behind.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 25; ++r)
            EXPECT_NE(cell(c, r).substr(0, 3), "14 ");
    // RAM pages have no fixed rows, so rows 0 and 5 look alike.
    EXPECT_EQ(grid->Grid1->item(0, 0)->background(), grid->Grid1->item(5, 0)->background());
}

// The console hands its RAM answer over; the table shows it without a read.
TEST_F(GridWindowTest, HeldRamAnswerSpanningBothPagesOfACounter) {
    connect(3);
    auto& m = f.s.memory;
    // RamHeld with a span of 2 supplies answers for both pages, and RamPage 1 shows page 1 first.
    m.RamHeld = true;
    m.RamSpan = 2;
    m.RamPage = 1;
    m.RamLowFrom = 0x7B;
    m.RamLowTo = 0x7F;
    // Digits run from RamLowTo downward: 0F goes to 7F, 0E to 7E, and so on down to 0B at 7B.
    m.RamLowData = "0F0E0D0C0B";
    m.RamHighFrom = 0x80;
    m.RamHighTo = 0x84;
    // Likewise 84 takes A4 and 80 takes A0, while location 85 in row 5 gets nothing.
    m.RamHighData = "A4A3A2A1A0";
    grid->ShowRamTable();
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(chars(3, 19, 14, 2), "0F");
    EXPECT_EQ(chars(3, 17, 14, 2), "0D");
    EXPECT_FALSE(grid->cmdNext->isHidden());
    // Switching page shows the held page-2 answer, again without a read.
    grid->cmdNext->click();
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(chars(0, 0, 14, 2), "A0");
    EXPECT_EQ(chars(0, 4, 14, 2), "A4");
    EXPECT_EQ(chars(0, 5, 14, 2), "  ");
}

TEST_F(GridWindowTest, MenuSendsStopAndTheNextTableStartsEmpty) {
    connect(1);
    grid->showRam();
    ASSERT_EQ(cell(3, 7).substr(0, 2), "66");
    // Clears the earlier writes so that only what Menu sends is counted.
    f.port.writes.clear();
    grid->cmdMenu->click();
    ASSERT_EQ(f.port.writes.size(), 1u);
    // Menu writes one command, then calls back to the menu once.
    EXPECT_EQ(f.port.writes[0].bytes, "*0A1\r");
    EXPECT_EQ(returnsToMenu, 1);
    // The window is deleted through a deferred delete, so processing those events lets the
    // QPointer see that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grid.isNull()) << "the window is discarded";

    // A new window opens with every cell empty. A main NV read then leaves (3,7), which held RAM
    // location 66, blank because no name sits there.
    grid = openGrid();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 25; ++r)
            EXPECT_EQ(cell(c, r), "");
    grid->showMainNv();
    EXPECT_EQ(cell(3, 7), "");
}

// The main menu stays usable behind the table, so a second command can reach
// the window while it is open: no name or value of the first table stays.
TEST_F(GridWindowTest, AnotherMenuCommandOnTheOpenWindowStartsEmpty) {
    connect(1);
    grid->showRam();
    grid->cmdNext->click();
    // Page 2 of the DPM RAM shows location D5 at (3,7).
    ASSERT_EQ(cell(3, 7).substr(0, 2), "D5");
    // Showing the main table on the same window clears the RAM cells that have no main-table name.
    // It also hides and disables the page button and resets the page label.
    grid->showMainNv();
    for (int row : {7, 16, 21, 22, 23, 24})
        EXPECT_EQ(cell(3, row), "") << row;
    EXPECT_TRUE(grid->cmdNext->isHidden());
    EXPECT_FALSE(grid->cmdNext->isEnabled());
    EXPECT_EQ(grid->lblPageNum->text().toStdString(), "Page 1");
    // Likewise, the custom curve drops the main table's row 24 and cell (3,3).
    grid->showCustomCurve();
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(cell(c, 24), "") << c;
    EXPECT_EQ(cell(3, 3), "");
}

TEST_F(GridWindowTest, UnknownFamilyOpensAnEmptyTable) {
    connect(1);
    // A handheld family has no table here: neither show call reads, and the title is built from
    // MeterTypeName.
    f.s.meter.setFamily(Family::Handheld);
    f.s.meter.MeterTypeName = " Transmitter";
    grid->showMainNv();
    grid->showRam();
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(grid->windowTitle().toStdString(), " Transmitter RAM");
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 25; ++r)
            EXPECT_EQ(cell(c, r), "");
}

// The console hands over ready tables: a named table with its caption, or a
// listing that keeps the caption and writes over the table as it stands.
TEST_F(GridWindowTest, ShowsAReadyTable) {
    connect(1);
    grid->showRam();
    ASSERT_FALSE(grid->cmdNext->isHidden());
    // Clears the RAM reads so that any write made by showTable would show up.
    f.port.writes.clear();

    CellTable named;
    named.fixedRows = 3;
    named.at(0, 0) = "01L SETPT1  123456";
    // A table with a caption replaces the RAM page, hides the page button, shows the window and
    // takes the caption as its title. Its fixedRows of 3 styles the first three rows as headings.
    grid->showTable(named, std::string(" DPM - Main NV Memory"));
    EXPECT_TRUE(f.port.writes.empty()) << "showing reads nothing";
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->windowTitle().toStdString(), " DPM - Main NV Memory");
    EXPECT_EQ(cell(0, 0), "01L SETPT1  123456");
    EXPECT_EQ(cell(3, 7), "");
    EXPECT_TRUE(grid->cmdNext->isHidden());
    EXPECT_NE(grid->Grid1->item(2, 0)->background(), grid->Grid1->item(3, 0)->background());

    // Starting from the shown cells keeps what is there, and with no caption the title stays
    // unchanged.
    CellTable listing = grid->cells();
    listing.fixedRows = 0;
    listing.at(0, 1) = "37L  AB";
    // The colour set before showTable applies to the written text; masking with 0xFFFFFF drops the
    // alpha byte of the QRgb.
    grid->setTextColour(0xFF0000);
    grid->showTable(listing);
    EXPECT_EQ(grid->windowTitle().toStdString(), " DPM - Main NV Memory");
    EXPECT_EQ(cell(0, 0), "01L SETPT1  123456");
    EXPECT_EQ(cell(0, 1), "37L  AB");
    EXPECT_EQ(grid->Grid1->item(1, 0)->foreground().color().rgb() & 0xFFFFFF, 0xFF0000u);
}

// Closing the window is refused during a read, except when the program is
// ending: then the read stops with nothing more on the wire and the window
// closes.
TEST_F(GridWindowTest, ClosingDuringAReadOnlyWhenTheProgramEnds) {
    connect(1);
    bool refused = false;
    f.pump.onYield = [&] {
        // Acts only on waits after the second write while the window is shown. The first such wait
        // tries to close; the next sets link.ending and closes.
        if (f.port.writes.size() != 2 || !grid->isVisible()) return;
        if (!refused) {
            refused = !grid->close();
            return;
        }
        f.s.link.ending = true;
        grid->close();
    };
    grid->showMainNv();
    f.pump.onYield = nullptr;
    EXPECT_TRUE(refused);
    // The read stopped after the block it was on, so no third command was sent.
    EXPECT_EQ(heard(), (std::vector<std::string>{"X110", "XZ22"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grid.isNull());
    // The link is no longer marked busy once the window is gone.
    EXPECT_EQ(f.s.link.busy, 0);
}

TEST_F(GridWindowTest, PressesOutsideTheTableAndOnItBeep) {
    grid->show();
    // Three pixels in from the bottom-left corner lies outside the table.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(3, grid->height() - 3));
    EXPECT_EQ(f.dialogs.beeps, 1);
    QTest::mouseClick(grid->Grid1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(f.dialogs.beeps, 2);
    // A button press does not beep.
    grid->cmdPrint->click();
    EXPECT_EQ(f.dialogs.beeps, 2) << "buttons do not beep";
}

TEST_F(GridWindowTest, PrintSendsAPictureOfTheWindowAndRestoresTheTable) {
    grid->show();
    const QFont before = grid->Grid1->font();
    // Row 3 is a body row; its height and the table font are compared again after printing.
    const int rowHeight = grid->Grid1->rowHeight(3);
    grid->cmdPrint->click();
    ASSERT_EQ(f.printer.printed.size(), 1u);
    // One image, the same size as a grab of the window, goes to the fake printer.
    EXPECT_EQ(f.printer.printed[0].size(), grid->grab().toImage().size());
    // The table font and row height are as before, and no dialog was shown.
    EXPECT_EQ(grid->Grid1->font().pointSizeF(), before.pointSizeF());
    EXPECT_EQ(grid->Grid1->rowHeight(3), rowHeight);
    EXPECT_TRUE(f.dialogs.shown.empty());
}

} // namespace

namespace {

// Ctrl+C on the table: the whole table when nothing is selected, else the
// selected block, tab-separated as shown; the CSV holds the named cells as
// location and value.
TEST_F(GridWindowTest, CopyAndCsvCarryTheTableAsShown) {
    sim::Meter& meter = connect(1);
    grid->showMainNv();
    // The window must be shown and the table focused for the key press to reach it.
    grid->show();
    grid->Grid1->setFocus();

    // Clearing first makes sure the text read back came from this copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(grid->Grid1, Qt::Key_C, Qt::ControlModifier);
    const QStringList rows = QGuiApplication::clipboard()->text().split('\n');
    // Each of the 25 rows ends in a newline, so splitting gives 26 parts, the last of them empty.
    ASSERT_EQ(rows.size(), 26) << "25 rows, each ended";
    EXPECT_EQ(rows[0].split('\t').size(), 4);
    EXPECT_EQ(rows[0].split('\t')[0].toStdString(),
              "01L SETPT1  " + hex2of(meter.nv[1]) + hex4(meter.nv[0]));
    EXPECT_EQ(rows[7].split('\t')[3], "") << "an empty cell stays a column";

    // QTableWidgetSelectionRange takes top row, left column, bottom row and right column, so this
    // selects a 2 by 2 block.
    grid->Grid1->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
    QTest::keyClick(grid->Grid1, Qt::Key_C, Qt::ControlModifier);
    const std::string two = QGuiApplication::clipboard()->text().toStdString();
    // Trailing blanks of each copied cell are dropped. Cell (0,0) has none, because its value
    // fills all six characters.
    EXPECT_EQ(two, cell(0, 0) + "\t" + cell(1, 0).substr(0, cell(1, 0).find_last_not_of(' ') + 1) +
                       "\n" + cell(0, 1).substr(0, cell(0, 1).find_last_not_of(' ') + 1) + "\t" +
                       cell(1, 1).substr(0, cell(1, 1).find_last_not_of(' ') + 1) + "\n");

    // The CSV header is 14 characters plus CR LF, 16 in all. Each named cell becomes its trimmed
    // name, a comma and its value.
    const std::string csv = memory::tableAsCsv(grid->cells());
    EXPECT_EQ(csv.substr(0, 16), "Location,Value\r\n");
    EXPECT_NE(csv.find("\r\n01L SETPT1," + hex2of(meter.nv[1]) + hex4(meter.nv[0]) + "\r\n"),
              std::string::npos);
}

TEST(TableText, NamesAndValuesSplitAtTheNameFieldAndBlankCellsAreLeftOut) {
    CellTable t;
    t.at(0, 0) = "01L SETPT1  0A1B2C";
    t.at(0, 1) = "NAME,ODD    \"1\"   ";
    t.at(1, 0) = "ONLY NAME         ";
    t.at(1, 1) = std::string(18, ' ');
    t.at(2, 3) = "SHORT";
    // The name is the first 12 characters, trimmed, and the rest is the value. Cells go column by
    // column and blank cells are left out. A cell shorter than 12 characters gives an empty value.
    // A field with a comma or quote is quoted with its quotes doubled, so "1" becomes """1""".
    EXPECT_EQ(memory::tableAsCsv(t), "Location,Value\r\n"
                                     "01L SETPT1,0A1B2C\r\n"
                                     "\"NAME,ODD\",\"\"\"1\"\"\"\r\n"
                                     "ONLY NAME,\r\n"
                                     "SHORT,\r\n");
    // Arguments are top row, left column, bottom row and right column. Cells are trimmed of
    // trailing blanks and tab-separated, and each row ends in a newline. The blank cell (1,1)
    // gives an empty field.
    EXPECT_EQ(memory::tableAsTabText(t, 0, 0, 1, 1), "01L SETPT1  0A1B2C\tONLY NAME\n"
                                                     "NAME,ODD    \"1\"\t\n");
    // Columns 2 to 9 are cut to 2 and 3, giving SHORT and the empty cell (3,3).
    EXPECT_EQ(memory::tableAsTabText(t, 3, 2, 3, 9), "SHORT\t\n") << "clipped to the table";
}

} // namespace
