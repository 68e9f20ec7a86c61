#pragma once

// The main menu window: home of the run once communications are
// established. Its menu bar reaches every feature; its client area holds
// the command console, the value box, the help-text area, the file-name box
// and the Get Setup status label.

#include "app/ui/MainMenuEntries.h"
#include "session/Milestone.h"
#include "session/Session.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace app {

class PictureBox;

class MainMenuWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainMenuWindow(session::Session& s, QWidget* parent = nullptr);

    // A menu entry (or the "&Custom Command" command on the bar). Every
    // entry of kMenuEntries has one; a MenuEntry without a row throws.
    QAction& action(MenuEntry entry) const;
    // A menu or submenu (not the bar itself, which throws).
    QMenu& menu(Menu m) const;
    // Enables or disables a menu with everything under it.
    void setMenuEnabled(Menu m, bool on);

    // The same by control name, as the operators' documents and the tests
    // know them: an entry, a menu's own action or the command on the bar
    // (e.g. "mnuGet", "mnuFile", "mnuCusCmnd"), null when there is none; a
    // menu or submenu (e.g. "mnuMRdgs", "mnuNVMem"); an unknown name
    // enables nothing.
    QAction* action(const QString& objectName) const;
    QMenu* menu(const QString& objectName) const;
    void setMenuEnabled(const std::string& objectName, bool on);
    // What the logic reached switches the entries that depend on it: an
    // established link offers the Meter and Readings menus (a failed one
    // takes Readings away); a setup read offers what needs the setup image.
    void reached(session::Milestone milestone);

    // What runs each time the window becomes active: caption, leftover
    // reading windows closed, communications windows hidden, pointer back to
    // normal, the family's entries, raw sending off.
    void activate();
    // A reading window takes this window's place. Until this window is shown
    // again, its becoming active is no return to it: an activation the
    // window system still owed it (the click on its menu while another
    // window of ours was active) must not close the reading window as it
    // starts.
    void leaveForReadingWindow();
    // The reading window ended: this window is shown again, in front, and
    // that is the return to it (also when the reading window ended as it
    // started, before this window was hidden).
    void backFromReadingWindow();

    // Exit and the close box cancel any exchange in progress, close every
    // window and the link, then call this to end the program (leaves every
    // event loop, nested ones too, unless replaced).
    std::function<void()> endApplication;
    // The run's one end, when the application has one (Exit and the close
    // box ask it): returns false when the end is put off (a transfer into
    // the meter finishes first) or refused, and the window stays.
    std::function<bool()> requestEnd;

    PictureBox* picInitText() const { return picInitText_; }
    QLabel* lblFileName() const { return lblFileName_; }
    QLineEdit* txtFileName() const { return txtFileName_; }
    QLabel* lblSend() const { return lblSend_; }
    QLabel* lblRcv() const { return lblRcv_; }
    QLabel* lblSendC() const { return lblSendC_; }
    QLabel* lblRcvC() const { return lblRcvC_; }
    QLabel* lblCommand() const { return lblCommand_; }
    QLineEdit* txtCommand() const { return txtCommand_; }
    QLabel* lblValue() const { return lblValue_; }
    QLineEdit* txtValue() const { return txtValue_; }
    QLabel* lblGPText() const { return lblGPText_; }
    QPushButton* cmdOK() const { return cmdOK_; }

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void buildClientArea();
    void buildMenus();
    void onMenuOpened(Menu opened);
    void rawSendOff();
    void clearHelpArea();
    void hideOkAndStatus();
    void showHelp();
    bool endRun();

    session::Session& s_;
    std::array<QAction*, kMenuEntryCount> entries_{};
    std::array<QMenu*, kMenus.size()> menus_{}; // in kMenus' order
    bool ending_ = false;
    bool leftForBox_ = false;     // last left for a dialog box or another application
    bool awayForReading_ = false; // a reading window has its place until it is shown again

    PictureBox* picInitText_;
    QLabel* lblFileName_;
    QLineEdit* txtFileName_;
    QLabel* lblSend_;
    QLabel* lblRcv_;
    QLabel* lblSendC_;
    QLabel* lblRcvC_;
    QLabel* lblCommand_;
    QLineEdit* txtCommand_;
    QLabel* lblValue_;
    QLineEdit* txtValue_;
    QLabel* lblGPText_;
    QPushButton* cmdOK_;
};

} // namespace app
