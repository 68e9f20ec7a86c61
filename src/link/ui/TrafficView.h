#pragma once

// The traffic view's list of lines: one row a line of the traffic log,
// oldest at the top, drawn straight from the log's last lines. A row is
// formatted only when it is drawn (or copied), and drawn as one line of text
// in the fixed-pitch font, so a line costs nothing until it scrolls into
// sight; taking in new lines is counting them, not laying them out.
//
// The view follows the newest line while it is scrolled to the end, and
// stays on the lines the operator reads when it is scrolled up, even while
// the oldest lines leave it. Whole lines are selected by mouse and keys;
// Ctrl+C copies the selected lines as shown, one a line.

#include "link/TrafficLog.h"

#include <QStringList>
#include <QTableView>

#include <cstddef>
#include <cstdint>

namespace meterlink {

class TrafficLines;

class TrafficView : public QTableView {
    Q_OBJECT
  public:
    explicit TrafficView(const TrafficLog& log, QWidget* parent = nullptr);
    ~TrafficView() override;

    // Takes in the lines the log got since the last call and lets go of
    // those that left it.
    void catchUp();
    // Shows the log's lines afresh (the log was cleared, or the window
    // comes back), at the end.
    void reload();
    // With the hex column or without; the lines shown are formatted again.
    void setHex(bool hex);
    bool hex() const;

    // The lines shown, as shown (formatted now, for tests and copying).
    QStringList shownLines() const;
    // The selected lines as shown, top to bottom, one a line.
    QString selectedText() const;
    // Puts the selected lines on the clipboard.
    void copySelection() const;
    // Whether the view follows the newest line: it was last scrolled to the
    // end (where it starts).
    bool atEnd() const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    // The rows' height (one line of the font) and the column's width (the
    // widest line, or the view's width if that is more).
    void fitRows();
    void fitColumn();

    TrafficLines* lines_;
    bool following_ = true;
};

// How many characters formatTrafficLine() makes of `line`, counted without
// making them: the view's width is that of its widest line.
std::size_t formattedLength(const TrafficLine& line, bool hex);

} // namespace meterlink
