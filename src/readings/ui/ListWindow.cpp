/*
 * Runs the List window: it builds the fixed-size window, its grid and four buttons, and turns the
 * acquisition's output into grid text. The acquisition's sample callback sizes the grid's columns,
 * and its reading callback calls ListPutRdg. ListPutRdg writes each reading, and a blank after it,
 * through writeCell into texts_, queuing each changed cell once in pending_. When the frame
 * callback runs, showCells copies the queued texts to the grid items and moves the grid's current
 * cell to the blank cell. The grid is therefore touched at most once per cell per frame, however
 * many readings arrive.
 */
#include "readings/ui/ListWindow.h"

#include "platform/ui/PrintWindow.h"
#include "platform/ui/WidgetKit.h"
#include "readings/ui/ListGridView.h"
#include "session/WindowRole.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

namespace readings {

using platform::PrintWindowImage;
using session::Session;

using readings::kListDesignColumns;
using readings::kListGridHeightTw;
using readings::kListGridWidthTw;
using readings::kListRows;

// life_ gets the window's callbacks. The first puts the queued cells on the grid. The second opens
// the acquisition and starts listing from the first cell. The third is left empty.
ListWindow::ListWindow(Session& s, platform::Printer& printer, std::function<void()> returnToMenu,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), s_(s),
      printer_(printer), life_(*this, s, readings::Variant::List, std::move(returnToMenu),
                               {[this] { showCells(); },
                                [this] {
                                    acquisition().open();
                                    ListRdgs();
                                },
                                {}}) {
    setObjectName("frmList");
    platform::setWindowRole(this, session::WindowRole::ClosedOnReturn);
    setWindowTitle("LIST READINGS");
    setFont(platform::font("Times New Roman", 9.75));
    platform::placeTwips(this, 1260, 1080, 9465, 6765);
    setFixedSize(size());

    Grid1 = new ListGridView(kListRows, kListDesignColumns, s_.clock, s_.pump, this);
    Grid1->setObjectName("Grid1");
    Grid1->setFont(platform::font("Arial", 9.75));
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    // Rows and columns are sized in twips and may be narrower than the default minimum section, so
    // 1 lets them be set as given.
    Grid1->horizontalHeader()->setMinimumSectionSize(1);
    Grid1->verticalHeader()->setMinimumSectionSize(1);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setWordWrap(false);
    Grid1->setTextElideMode(Qt::ElideNone);
    platform::placeTwips(Grid1, 300, 75, kListGridWidthTw, kListGridHeightTw);
    // Only the row height comes from this shape. No reading has been measured yet, so a width of 0
    // is passed; sizeGrid sets the columns later.
    const int rowTw = readings::listGridFor(0).rowTw;
    for (int row = 0; row < kListRows; ++row)
        Grid1->setRowHeight(row, platform::twips(rowTw));
    // Texts are kept for the design column count until sizeGrid replaces it, and no cell starts
    // out queued.
    texts_.resize(std::size_t(kListRows) * kListDesignColumns);
    written_.assign(texts_.size(), false);
    // Presses on the grid land on its viewport, not on this window, so without this filter they
    // would never reach mousePressEvent.
    Grid1->viewport()->installEventFilter(this);

    const QFont buttonFont = platform::font("Times New Roman", 12);
    auto button = [this, &buttonFont](const char* name, const char* caption, int left, int top,
                                      int width, int height) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(buttonFont);
        platform::placeTwips(b, left, top, width, height);
        return b;
    };
    cmdPause = button("cmdPause", "Pause", 3300, 6225, 1095, 375);
    cmdContin = button("cmdContin", "Continue", 4650, 6225, 1095, 375);
    cmdEnd = button("cmdEnd", "End", 6000, 6225, 1095, 375);
    cmdPrint = button("cmdPrint", "Print", 1950, 6225, 1065, 390);
    {
        QPalette face = cmdPrint->palette();
        face.setColor(QPalette::Button, platform::colour(s_.colours.ClrWhite));
        cmdPrint->setPalette(face);
    }

    connect(cmdPause, &QPushButton::clicked, this, [this] {
        Grid1->setFocus();
        acquisition().pause();
    });
    connect(cmdContin, &QPushButton::clicked, this, [this] {
        acquisition().setPaused(false);
        Grid1->setFocus();
        acquisition().sendStart();
    });
    connect(cmdEnd, &QPushButton::clicked, this, [this] { life_.end(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        // The queued cells are shown first so the printed image holds the newest readings.
        life_.showFrameNow();
        PrintWindowImage(this, printer_, s_.dialogs);
    });

    // The second callback receives the sample reading that sizes the grid; the first receives each
    // reading.
    acquisition().subscribe([this](const std::string& r) { ListPutRdg(r); },
                            [this](const std::string& sample) { sizeGrid(sample); });
}

ListWindow::~ListWindow() = default;

void ListWindow::ListRdgs() {
    // Each run lists from the top-left cell.
    ListRow = 0;
    ListCol = 0;
    acquisition().startLoop();
}

void ListWindow::sizeGrid(const std::string& sample) {
    // The width of the reading with a marker after it, in the window's font.
    const QFontMetricsF metrics(font(), this);
    const double widthPx = metrics.horizontalAdvance(platform::latin1(sample + "p"));
    // Pixels to twips, for example: 70 px at 96 dpi is 70 × 1440 / 96 = 1050 twips.
    const int widthTw = static_cast<int>(std::lround(widthPx * 1440.0 / logicalDpiX()));
    const readings::ListGridShape shape = readings::listGridFor(widthTw);
    ListCols = static_cast<std::int16_t>(shape.columns);
    const int columnTw = shape.columnTw;
    life_.showFrameNow(); // what is written goes to the columns it was written to
    Grid1->setColumnCount(ListCols);
    // Cells are stored column by column, so resizing keeps whole columns: columns still in the
    // grid keep their texts, and those past ListCols are dropped. Every queue flag is cleared
    // together with pending_, since the frame was just shown.
    texts_.resize(std::size_t(kListRows) * ListCols);
    written_.assign(texts_.size(), false);
    pending_.clear();
    for (int column = 0; column < ListCols; ++column)
        Grid1->setColumnWidth(column, platform::twips(columnTw));
    // For example, with ListCol 12 and 8 columns, the next reading goes to column 0 of the same
    // row.
    if (ListCol > ListCols - 1) ListCol = 0;
}

void ListWindow::showCells() {
    // Each cell written in the frame is set once, to its last text; an
    // unchanged text repaints nothing.
    for (int cell : pending_) {
        // Clearing the flag lets writeCell queue this cell again in the next frame.
        written_[cell] = false;
        // Cell numbers are column × kListRows + row, so the remainder gives the row and the
        // quotient gives the column.
        const int row = cell % kListRows, column = cell / kListRows;
        QTableWidgetItem* item = Grid1->item(row, column);
        // Items are made on first write; cells never written have none.
        if (!item) {
            item = new QTableWidgetItem;
            Grid1->setItem(row, column, item);
        }
        item->setText(platform::latin1(texts_[cell]));
    }
    // The current cell moves only when something was written. It moves to current_, the last cell
    // written, which ListPutRdg makes the blank cell after the newest reading.
    const bool moved = !pending_.empty();
    pending_.clear();
    const int row = current_ % kListRows, column = current_ / kListRows;
    if (moved) Grid1->moveCurrentTo(row, column);
}

void ListWindow::writeCell(int row, int column, std::string text) {
    const int cell = column * kListRows + row;
    // A cell outside the texts, such as a negative index or a column past ListCols, is dropped
    // without a write.
    if (cell < 0 || std::size_t(cell) >= texts_.size()) return;
    texts_[cell] = std::move(text);
    // A cell written several times in one frame is queued once, and showCells uses only its last
    // text.
    if (!written_[cell]) {
        written_[cell] = true;
        pending_.push_back(cell);
    }
    current_ = cell;
}

void ListWindow::ListPutRdg(std::string reading) {
    // Only one leading line feed is removed.
    if (!reading.empty() && reading[0] == '\n') reading.erase(0, 1);
    writeCell(ListRow, ListCol, std::move(reading));
    // The following cell depends on the current column count.
    const readings::ListCell next = readings::listNextCell({ListRow, ListCol}, ListCols);
    ListRow = next.row;
    ListCol = next.col;
    // The cell the next reading goes to is always empty.
    writeCell(ListRow, ListCol, " ");
    // Marks the frame as changed; the queued cells reach the grid through showCells.
    life_.frameChanged();
}

void ListWindow::mousePressEvent(QMouseEvent* e) {
    // Any press on the window itself beeps, then is handled as usual.
    s_.dialogs.beep();
    QWidget::mousePressEvent(e);
}

bool ListWindow::eventFilter(QObject* watched, QEvent* e) {
    // The press still goes on to the grid after the beep.
    if (watched == Grid1->viewport() && e->type() == QEvent::MouseButtonPress) s_.dialogs.beep();
    return QWidget::eventFilter(watched, e);
}

} // namespace readings
