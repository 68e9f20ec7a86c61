#include "app/Shell.h"

#include "app/Ending.h"
#include "app/MenuFeatures.h"
#include "app/StartUp.h"
#include "app/frmApp.h"
#include "app/frmMMenuP.h"
#include "app/frmStart.h"

#include "link/Transport.h"

#include <QCoreApplication>

Shell::Shell(Session& s, platform::Printer& printer) : s_(s), printer_(printer) {
    endApplication = [] { LeaveEventLoop(); };

    menu_ = std::make_unique<frmMMenuP>(s_);
    menu_->endApplication = [this] {
        if (endApplication) endApplication();
    };
    connectFeatures(*menu_, s_, printer_);

    offer_ = std::make_unique<frmApp>(s_);
    offer_->onActivate = [this] { closeSplashIfOpen(); };

    s_.chooseMeterTypeModal = [this] { chooseMeterTypeModal(); };
    s_.offerMeterType = [this] { offerMeterType(); };

    // The port has closed itself (adapter pulled out). Every exchange now
    // fails at once; say why, once, after the exchange in progress is over.
    s_.LinkPort.setFaultHandler([this](const std::string& why) {
        s_.pump.schedule(0, [this, why] {
            if (LinkEnding(s_)) return; // the program is ending anyway
            s_.dialogs.message("The serial port was lost (" + why +
                                   "). Check the cable or adapter, then restart the program.",
                               "Error", platform::Buttons::Ok, platform::Icon::Critical);
        });
    });
}

Shell::~Shell() {
    s_.LinkPort.setFaultHandler(nullptr);
    s_.chooseMeterTypeModal = nullptr;
    s_.offerMeterType = nullptr;
}

void Shell::start(const QString& appFolder, std::function<void()> handOver) {
    // Settings and help files are looked for beside the program; if its
    // folder cannot be made current the program still runs where it is.
    MakeAppFolderCurrent(s_, appFolder);
    splash_ = std::make_unique<frmStart>(s_, std::move(handOver));
    splash_->start();
}

LinkWindowHooks Shell::linkHooks() {
    LinkWindowHooks h;
    h.showMainMenu = [this] {
        menu_->show();
        menu_->raise();
        menu_->activateWindow();
    };
    h.setMenuEnabled = [this](const std::string& name, bool on) {
        menu_->setMenuEnabled(name, on);
    };
    // Exit in the communications windows (which have closed the link):
    // whatever is still waiting unwinds, every window goes, the loop ends.
    h.quitApplication = [this] {
        EndLink(s_);
        CloseEveryWindow();
        if (endApplication) endApplication();
    };
    return h;
}

void Shell::chooseMeterTypeModal() {
    offer_->hide();
    frmApp choice(s_);
    choice.onActivate = [this] { closeSplashIfOpen(); };
    choice.exec();
}

void Shell::offerMeterType() {
    offer_->show();
    offer_->raise();
    offer_->activateWindow();
}

void Shell::closeSplashIfOpen() {
    if (splash_ && splash_->isVisible()) splash_->close();
}
