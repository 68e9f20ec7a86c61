#pragma once

// "Communications": the bus type and, on an RS-485 bus, one meter or
// several and the address to talk to. Leads on to EstablishWindow, which it owns.

#include "link/LinkWindowHooks.h"
#include "session/Session.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace meterlink {

class EstablishWindow;

class CommunicationsWindow : public QWidget {
    Q_OBJECT
  public:
    CommunicationsWindow(session::Session& s, LinkWindowHooks hooks, QWidget* parent = nullptr);

    // The Establish Communications window (made on first use; lives as long
    // as this window). The main menu hides it; closing it closes the port.
    EstablishWindow* establishWindow();
    // Shows the Establish Communications window in front.
    void showEstablish();

    QFrame* Shape1;
    QLabel* lblComm;
    QLabel* lblType;
    QPushButton* cmd232;
    QPushButton* cmd485FD;
    QPushButton* cmd485HD;
    QLabel* lblOne;
    QPushButton* cmdOneYes;
    QPushButton* cmdOneNo;
    QLabel* lblInitial;
    QLineEdit* txtInitial;

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void build();
    void onResize();
    void askOneMeter(QPushButton* keep);
    void addressEntered();

    session::Session& s_;
    LinkWindowHooks hooks_;
    EstablishWindow* ec_ = nullptr;
    bool shownOnce_ = false;
};

} // namespace meterlink
