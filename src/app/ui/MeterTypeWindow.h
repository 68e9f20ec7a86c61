#pragma once

// The meter-type choice: DPM, weight meter or counter, or Quit. Offered by
// identification, modally when the meter does not say what it is and
// without blocking after every identification.

#include "session/Session.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace app {

class MeterTypeWindow : public QDialog {
    Q_OBJECT
  public:
    explicit MeterTypeWindow(session::Session& s, QWidget* parent = nullptr);

    // Runs each time the window becomes active (closes the splash if it is
    // still up).
    std::function<void()> onActivate;
    // Quit: the run's end, as Exit ends it (owed writes sent, the meter's
    // output stopped, the port closed). Set by the application.
    std::function<void()> quitNow;

    QLabel* lblSelect;
    QPushButton* cmdDPM;
    QPushButton* cmdWtMeter;
    QPushButton* cmdCounter;
    QPushButton* cmdQuit;

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void choose(session::Family family);
    void activated();

    session::Session& s_;
};

} // namespace app
