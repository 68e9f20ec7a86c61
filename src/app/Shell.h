#pragma once

// The application around the windows: start-up, the splash, the meter-type
// choice and the main menu, and what the communications windows may ask of
// them.

#include "link/LinkWindowHooks.h"
#include "platform/Printer.h"
#include "session/Session.h"

#include <QString>
#include <functional>
#include <memory>

namespace app {

class MeterTypeWindow;
class MainMenuWindow;
class SplashWindow;

class Shell {
  public:
    Shell(session::Session& s, platform::Printer& printer);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Start-up: `appFolder` made current, then the splash with its timer
    // (the shared values start as the Session holds them). `handOver` shows the communications
    // window when the splash ends.
    void start(const QString& appFolder, std::function<void()> handOver);

    // For the communications windows: open the main menu, switch its
    // menus, end the program.
    meterlink::LinkWindowHooks linkHooks();

    // Ends the program: leaves every event loop, nested ones too, so the
    // main loop returns 0 (tests replace it).
    std::function<void()> endApplication;

    // The one end of the run, whatever asked for it (Exit, Quit, a close
    // box, a signal): an exchange in progress is cut short, writes owed to
    // the meter are sent, its continuous output is stopped, the port
    // closes, then endApplication. While a transfer into the meter runs,
    // the operator chooses (`ask`) between ending after it (the default)
    // and ending now, in a box that leaves the transfer going; without
    // asking (a signal) the end takes that default, closing the box if it
    // is up, and a second signal ends now. Returns false when the end is
    // put off or refused.
    bool endRun(bool ask = true);

    SplashWindow* splash() const { return splash_.get(); }
    MainMenuWindow& mainMenu() { return *menu_; }
    MeterTypeWindow& meterTypeOffer() { return *offer_; }

  private:
    void chooseMeterTypeModal();
    void offerMeterType();
    void closeSplashIfOpen();
    // How a transfer into the meter under way meets a request to end:
    // true to end now. The operator's question stays up while the
    // transfer goes on, and its answer comes to transferAnswered.
    bool endDuringTransfer(bool ask);
    void transferAnswered(int choice);
    void endNow();

    session::Session& s_;
    platform::Printer& printer_;
    std::unique_ptr<MainMenuWindow> menu_;
    std::unique_ptr<MeterTypeWindow> offer_;
    std::unique_ptr<SplashWindow> splash_;
    bool ending_ = false;
    std::unique_ptr<platform::OpenQuestion> question_; // a box up during a transfer
    bool asking_ = false;                              // it is the question, not yet answered
    bool signalled_ = false; // a signal asked for the end during the transfer
};

} // namespace app
