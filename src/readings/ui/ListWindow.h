#pragma once

// The List window: the meter's continuous output as text, one reading a
// cell, filling the grid column by column and starting again at the first
// column when it is full. The cell after the newest reading is kept blank.

#include "platform/Printer.h"
#include "readings/ListGrid.h"
#include "readings/ui/ListGridView.h"
#include "readings/ui/ReadingWindowLife.h"
#include "session/Session.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPushButton;

namespace readings {

class ListWindow : public QWidget {
    Q_OBJECT
  public:
    // `returnToMenu` shows the main menu window again.
    ListWindow(session::Session& s, platform::Printer& printer, std::function<void()> returnToMenu,
               QWidget* parent = nullptr);
    ~ListWindow() override;

    // Sizes the grid from the first whole reading (without its end character).
    void sizeGrid(const std::string& sample);
    // Writes one reading into the next cell and blanks the cell after it.
    void ListPutRdg(std::string reading);

    readings::Acquisition& acquisition() { return life_.acquisition(); }
    std::int16_t ListRow = 0;
    std::int16_t ListCol = 0;
    std::int16_t ListCols = 13; // design columns until the first reading sizes the grid

    ListGridView* Grid1;
    QPushButton* cmdPause;
    QPushButton* cmdContin;
    QPushButton* cmdEnd;
    QPushButton* cmdPrint;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void ListRdgs();
    void showCells();
    void writeCell(int row, int column, std::string text);

    session::Session& s_;
    platform::Printer& printer_;
    // The grid's texts as the readings left them, column by column, and the
    // cells written since the grid was last shown (each once).
    std::vector<std::string> texts_;
    std::vector<bool> written_;
    std::vector<int> pending_;
    int current_ = 0; // the cell the next reading goes to
    readings::ReadingWindowLife life_;
};

} // namespace readings
