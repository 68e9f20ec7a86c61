#pragma once

// The traffic view: every line the program sends and every reply (or
// reading of the continuous output) it receives, newest at the bottom, with the time in
// ms and the direction; control characters shown readably, a hex column on
// demand. Save writes the lines kept as text; Clear empties the view. The
// log listens on the line only while this window is open (or a log file is
// being written), and the window catches up at most a few times a second,
// so the exchange it shows is never slowed by the drawing.

#include "link/TrafficLog.h"
#include "session/Session.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace meterlink {

class TrafficView;

class TrafficWindow : public QWidget {
    Q_OBJECT
  public:
    // The view catches up this often at most while lines come: nobody reads
    // 200 lines a second as they come, and each catching up draws the lines
    // in sight again.
    static constexpr int kCatchUpMs = 250;

    TrafficWindow(session::Session& s, TrafficLog& log, QWidget* parent = nullptr);
    ~TrafficWindow() override;

    TrafficView* txtTraffic;
    QCheckBox* chkHex;
    QPushButton* cmdSave;
    QPushButton* cmdClear;
    QPushButton* cmdClose;

    // Shows what came since the last frame now (tests, and before Save).
    void catchUp();
    // The lines shown, top to bottom, as shown.
    QStringList shownLines() const;

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void lineAdded();
    void saveClicked();
    void clearClicked();

    session::Session& s_;
    TrafficLog& log_;
    int frameTimer_ = 0;
};

} // namespace meterlink
