#pragma once

// The List's grid. A table of text cells as any other, with two costs of
// the general table taken out, because its current cell moves 25 times a
// second while a meter streams:
// - each cell is painted as plain text on the cell's background, where the
//   general item painter lays the text out three times and asks the item for
//   a dozen roles it never has;
// - the moving current cell is told to assistive technology at most once a
//   second (and once more after it stops, so the newest cell is the last
//   one told). A screen reader cannot speak 25 cells a second, and each
//   telling is a round of messages to it; the grid itself can be read at
//   any time.

#include <QTableWidget>

#include <cstdint>
#include <limits>

namespace platform {
class Clock;
class EventPump;
} // namespace platform

namespace readings {

class ListGridView : public QTableWidget {
    Q_OBJECT
  public:
    static constexpr int kAnnounceMs = 1000;

    ListGridView(int rows, int columns, platform::Clock& clock, platform::EventPump& pump,
                 QWidget* parent = nullptr);
    ~ListGridView() override;

    // Makes (row, column) the current and selected cell, as the newest
    // reading's place; told to assistive technology when due (see above).
    // The operator's own moves (mouse, keys) are told every time.
    void moveCurrentTo(int row, int column);

    // Whether assistive technology listens; tests may say it does.
    static void setListeningForTest(bool listening);
    // Times a move of the current cell was told to assistive technology.
    int announcements() const { return announcements_; }

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

  private:
    bool listening() const;
    void announceNow();

    platform::Clock& clock_;
    platform::EventPump& pump_;
    std::int64_t announcedUs_ = std::numeric_limits<std::int64_t>::min() / 2;
    bool moving_ = false;  // moveCurrentTo() is under way
    bool telling_ = false; // ... and this move is told
    int laterTimer_ = 0;   // tells the newest cell once the pace allows
    int announcements_ = 0;
};

} // namespace readings
