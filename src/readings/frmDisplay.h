#pragma once

// The Display window: the newest reading of the meter's continuous output
// in very large characters, as a remote indicator on the screen.

#include "readings/Acquisition.h"
#include "readings/FrameLimiter.h"
#include "readings/ReadingCaption.h"
#include "session/Session.h"

#include <QWidget>
#include <functional>
#include <string>

class QPushButton;

class frmDisplay : public QWidget {
    Q_OBJECT
  public:
    // `returnToMenu` shows the main menu window again.
    frmDisplay(Session& s, std::function<void()> returnToMenu, QWidget* parent = nullptr);
    ~frmDisplay() override;

    readings::Acquisition& acquisition() { return acq_; }

    ReadingCaption* lblDisplay;
    QPushButton* cmdPause;
    QPushButton* cmdCont;
    QPushButton* cmdEnd;

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void endClicked();

    Session& s_;
    std::function<void()> returnToMenu_;
    readings::Acquisition acq_;
    std::string reading_; // the caption the label shows at the end of the frame
    readings::FrameLimiter frame_;
    bool started_ = false;
    bool leaving_ = false;
};
