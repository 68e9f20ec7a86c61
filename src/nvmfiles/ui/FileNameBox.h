#pragma once

// The main menu's file-name box: a prompt and a one-line box that the file
// menu commands show, and whose Enter runs the action of the command that
// showed it (FileMode). The box puts itself away when the operator moves to
// another control, and after an action that completed (then emptied too).

#include "session/Session.h"

#include <QObject>
#include <cstdint>

class QLabel;
class QLineEdit;
class QWidget;

namespace nvmfiles {

class FileNameBox : public QObject {
    Q_OBJECT
  public:
    // `busyCursorOn`: the window that shows the hourglass while a transfer runs.
    FileNameBox(session::Session& s, QLabel* lblFileName, QLineEdit* txtFileName,
                QWidget* busyCursorOn);

    // What a file menu command does: prompt, FileMode, the box shown and
    // enabled with the focus in it.
    void open(std::int16_t mode);
    // Enter in the box: the action of FileMode. Ignored while the link is busy.
    void enter();
    void putAway(bool empty);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    session::Session& s_;
    QLabel* lbl_;
    QLineEdit* txt_;
    QWidget* cursorOn_;
};

} // namespace nvmfiles
