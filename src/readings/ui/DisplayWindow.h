#pragma once

// The Display window: the newest reading of the meter's continuous output
// in very large characters, as a remote indicator on the screen.

#include "readings/ui/ReadingCaption.h"
#include "readings/ui/ReadingWindowLife.h"
#include "session/Session.h"

#include <QWidget>
#include <functional>
#include <string>

class QPushButton;

namespace readings {

class DisplayWindow : public QWidget {
    Q_OBJECT
  public:
    // `returnToMenu` shows the main menu window again.
    DisplayWindow(session::Session& s, std::function<void()> returnToMenu,
                  QWidget* parent = nullptr);
    ~DisplayWindow() override;

    readings::Acquisition& acquisition() { return life_.acquisition(); }

    ReadingCaption* lblDisplay;
    QPushButton* cmdPause;
    QPushButton* cmdCont;
    QPushButton* cmdEnd;

  private:
    session::Session& s_;
    std::string reading_; // the caption the label shows at the end of the frame
    readings::ReadingWindowLife life_;
};

} // namespace readings
