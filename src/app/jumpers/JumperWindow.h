#pragma once

// What the two jumper windows share: a drawing of the RS-232/RS-485
// interface board above, its help text below (Picture1), Printer and OK.
// InterfaceBoardJumpersWindow shows the standard board, InterfaceBoardRevFJumpersWindow revision F.

#include "platform/Printer.h"
#include "session/Session.h"

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace app {

class PictureBox;
class Shape;

class JumperWindow : public QWidget {
  public:
    // The help topic's last two digits pick its record in the help files.
    int HelpTopic() const { return helpTopic_; }
    // Fills Picture1 with the text of HelpTopic from the help files in the
    // help folder (a note naming the folder when it cannot be read).
    void ShowHelpText();
    // What the Jumpers entry does: shown, brought to the front, text again.
    void showOnTop();

    // The lines Picture1 shows now.
    const std::vector<std::string>& helpLines() const { return helpLines_; }

    PictureBox* Picture1() const { return Picture1_; }
    QPushButton* cmdPrinter() const { return cmdPrinter_; }
    QPushButton* cmdOK() const { return cmdOK_; }

  protected:
    JumperWindow(session::Session& s, platform::Printer& printer, bool revF, QWidget* parent);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void buildBoard(bool revF);
    void activated();

    session::Session& s_;
    platform::Printer& printer_;
    int helpTopic_;
    std::vector<std::string> helpLines_;

    PictureBox* Picture1_;
    QPushButton* cmdPrinter_;
    QPushButton* cmdOK_;
};

} // namespace app
