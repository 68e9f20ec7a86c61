#pragma once

// The memory table window: one memory area of the meter as a table of named
// locations with their values, read block by block while the window stays
// live. Left with "Menu", which discards the window.

#include "memory/TablePlans.h"
#include "platform/Printer.h"
#include "session/CellTable.h"
#include "session/Session.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace memory {

class MemoryTableWindow : public QWidget {
    Q_OBJECT
  public:
    // What the window needs of the main menu window.
    struct MainMenuLink {
        QLabel* lblGPText = nullptr;          // shows a failed block read
        platform::Printer* printer = nullptr; // Print button; none: Print does nothing
        // Shows the main menu again with a white send indicator and an
        // empty value box.
        std::function<void()> returnToMenu;
    };

    MemoryTableWindow(session::Session& s, MainMenuLink menu, QWidget* parent = nullptr);

    // The menu commands. Each shows the window, names the cells and reads.
    void showMainNv();      // "&Main"
    void showCustomCurve(); // "C&ustom Curve"
    void showVfCurve();     // "V&F Custom Curve"
    void showRam();         // "&RAM": reads the meter each time

    // The RAM table of the current family and memory.RamPage: read from the
    // meter, or the values held when memory.RamHeld is 1 (the console's
    // answers; see heldRamTable). Sets the page button and the caption.
    void ShowRamTable();

    // Shows a ready table (a named table the console filled, or one of its
    // listings), with `caption` as the window caption when given; without
    // one the caption stays as it was. The RAM page button is hidden.
    void showTable(const session::CellTable& table, const std::optional<std::string>& caption = {});
    // The table as shown now (a listing that writes only some cells starts
    // from it).
    const session::CellTable& cells() const { return cells_; }
    // Ctrl+C: the selected cells, or the whole table when none is
    // selected, tab-separated, to the clipboard.
    void copyCells();
    std::string selectedText() const;
    // Text colour of every cell, 0xRRGGBB.
    void setTextColour(std::uint32_t rgb);
    // Shows (or, given none, clears) the note of garbled replies: the reads
    // (or typed lines) whose replies were not the meter's hex digits.
    void setNote(const std::vector<std::string>& reads);

    // True once "Menu" has discarded the window (it is deleted soon after);
    // the next table needs a new window.
    bool discarded() const { return discarded_; }

    // Puts the texts of cells() into Grid1.
    void showCells();
    // Row heights and column widths as designed.
    void setGridLayout();

    QTableWidget* Grid1;
    QPushButton* cmdPrint;
    QPushButton* cmdMenu;
    QPushButton* cmdNext;
    QLabel* lblPageNum;
    // Beside the table, between Print and Menu: names the reads whose
    // replies came garbled, so their cells are not taken for the meter's
    // values. Empty while every reply was well-formed.
    QLabel* lblNote;

  protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // A menu command on a window that is still open starts as a new window
    // does: the builders name only their own cells, so another map's names
    // and values would otherwise stay in the cells they leave alone, and a
    // RAM page button would stay under a non-volatile table.
    void startEmpty();
    // Shows the window with its caption and reads the table, showing each
    // step; a family without maps leaves the table empty.
    void openTable(memory::Table table);
    void runPlan(const memory::TablePlan& plan);
    void blockFailed();
    void menuClicked();
    void printClicked();
    void nextClicked();
    void setGridFontSize(double points);

    session::Session& s_;
    MainMenuLink menu_;
    session::CellTable cells_;
    bool discarded_ = false;
};

} // namespace memory
