#pragma once

// The main menu window on a session of fakes, with the simulated meter
// behind its port, for the tests of the menu and of the console: wired by
// the shell as the program wires it, or the window alone for a test that
// wires what it examines itself. A test program that includes this links
// app and simpeer besides support_widgets.

#include "app/Shell.h"
#include "app/ui/MainMenuWindow.h"
#include "link/Protocol.h"
#include "session/Family.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"
#include "TestApp.h"

#include <QAction>
#include <QApplication>

#include <memory>
#include <string>
#include <vector>

class MainMenuFixture : private QtAppFirst {
  public:
    enum class Wiring { Shell, WindowAlone };

    explicit MainMenuFixture(Wiring wiring = Wiring::Shell)
        : shell(wiring == Wiring::Shell ? std::make_unique<app::Shell>(s, fs.printer) : nullptr),
          alone_(shell ? nullptr : std::make_unique<app::MainMenuWindow>(s)),
          menu(shell ? shell->mainMenu() : *alone_) {
        (shell ? shell->endApplication : menu.endApplication) = [this] { ++ends; };
    }
    ~MainMenuFixture() {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MainMenuFixture(const MainMenuFixture&) = delete;
    MainMenuFixture& operator=(const MainMenuFixture&) = delete;

    // A meter of `family` at `address` on the line, the port open at 9600
    // baud, and the session as identification leaves it for that meter.
    sim::Meter& connect(int family = 1, int address = 0, int portNumber = 2) {
        fs.port.setPeer(&peer);
        peer.attachPort(&fs.port);
        sim::MeterConfig cfg;
        cfg.family = family;
        cfg.address = address;
        sim::Meter& m = peer.addMeter(cfg);
        static const char* const names[] = {"", " DPM", " Weight Meter", " Counter"};
        s.meter.setFamily(session::familyOf(family));
        s.meter.MeterTypeName = names[family];
        s.meter.MeterAddr = meterlink::addressForms(address).command;
        fs.port.open(portNumber, "9600,n,8,1");
        s.link.CharTime = 1;
        return m;
    }

    void choose(const char* entry) { menu.action(entry)->trigger(); }
    // The command lines the meters heard, in turn.
    std::vector<std::string> heard() const { return peer.commandTexts(); }
    // The window of type W the menu has open, if any.
    template <typename W> W* window() const {
        for (W* w : menu.findChildren<W*>())
            if (w->isVisible()) return w;
        return nullptr;
    }

    FakeSession fs;
    session::Session& s = fs.s;
    SimMeterPeer peer;
    std::unique_ptr<app::Shell> shell; // none for the window alone

  private:
    std::unique_ptr<app::MainMenuWindow> alone_;

  public:
    app::MainMenuWindow& menu;
    int ends = 0; // the program's ends so far
};
