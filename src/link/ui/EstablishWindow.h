#pragma once

// "Establish Communications": the port and the baud rate (each with an
// "Unknown" choice that scans), Establish, and the way on to the main menu.

#include "link/LinkWindowHooks.h"
#include "link/Settings.h"
#include "session/Session.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace meterlink {

class EstablishWindow : public QWidget {
    Q_OBJECT
  public:
    EstablishWindow(session::Session& s, LinkWindowHooks hooks, QWidget* parent = nullptr);

    // Establish: open and identify at the chosen port and rate, or scan them.
    void establish();
    // Opens the port at the chosen port and rate without identifying and
    // shows the main menu (after the right-click on YES).
    void directOpen();
    // Reads the settings file, sets the title and marks the saved choices.
    void loadSettings();

    QGroupBox* fraECC;
    std::array<QRadioButton*, 10> optECC{}; // (0) "Unknown 1,2", (1)-(9) "Com 1"-"Com 9"
    QLabel* lblPortDevice;                  // the device the marked port stands for
    QGroupBox* fraVCP;
    QLineEdit* txtVP;
    QGroupBox* fraECB;
    std::array<QRadioButton*, 8> optECB{}; // (0)-(6) the rates, (7) "Unknown"
    QGroupBox* fraProtocol;
    std::array<QRadioButton*, 3> optProtocol{};
    QPushButton* cmdEstablish;
    QPushButton* cmdMMenuSC;
    QPushButton* cmdExitSC;
    QPushButton* cmdChangeAddr;
    QLabel* Label1;
    QLabel* lblMeterT;
    QLabel* lblMType;
    QLabel* lblSettingsFolder; // the folder holding the settings file and ports/

    bool BothPorts = false; // "Unknown 1,2" chosen
    bool AllBauds = false;  // Establish started with "Unknown" rate

    bool scanning() const { return scanning_; }

  signals:
    // Main Menu pressed: the main menu is shown; the Communications window closes.
    void mainMenuChosen();
    // Change Address pressed: this window has closed (port closed); the
    // Communications window comes back as it was left.
    void changeAddressChosen();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void build();
    void onResize();
    void resetToLoaded();
    void portOptionClicked(int i);
    void baudOptionClicked(int i);
    void otherPortEdited();
    void otherPortLeft();
    void exitClicked();
    void mainMenuClicked();
    void changeAddressClicked();

    void markPort(int port);
    void markBaud(int idx);
    void clearPortOptions();
    void showPortDevice();
    void showWhyPortFailed();
    void setChoicesEnabled(bool on);
    void successDisplay();
    void failureDisplay();
    void report(session::Milestone milestone);
    void exitNow();

    session::Session& s_;
    LinkWindowHooks hooks_;
    SettingsFile settingsFile_;
    bool loadedOnce_ = false;
    bool reloadOnShow_ = false;
    bool scanning_ = false;
    bool exitRequested_ = false;
    bool exiting_ = false;
};

} // namespace meterlink
