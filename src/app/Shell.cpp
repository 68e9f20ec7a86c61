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
    endApplication = [] { leaveEventLoop(); };

    menu_ = std::make_unique<frmMMenuP>(s_);
    menu_->endApplication = [this] {
        if (endApplication) endApplication();
    };
    menu_->requestEnd = [this] { return endRun(); };
    connectFeatures(*menu_, s_, printer_);

    offer_ = std::make_unique<frmApp>(s_);
    offer_->onActivate = [this] { closeSplashIfOpen(); };
    offer_->quitNow = [this] { endRun(); };
    s_.endProgram = [this] { endRun(); };

    s_.chooseMeterTypeModal = [this] { chooseMeterTypeModal(); };
    s_.offerMeterType = [this] { offerMeterType(); };

    // The port has closed itself (adapter pulled out). Every exchange now
    // fails at once; say why, once, after the exchange in progress is over.
    s_.LinkPort.setFaultHandler([this](const std::string& why) {
        s_.pump.schedule(0, [this, why] {
            if (linkEnding(s_)) return; // the program is ending anyway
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
    s_.endProgram = nullptr;
}

bool Shell::endRun(bool ask) {
    // The communications windows mark the link as ending themselves before
    // they ask for the end; only a second request here is no request.
    if (ending_) return true;
    if (s_.files.transferring && !endDuringTransfer(ask)) return false;
    ending_ = true;
    endProgram(s_, nullptr, endApplication);
    return true;
}

bool Shell::endDuringTransfer(bool ask) {
    auto& files = s_.files;
    if (files.endAfterTransfer) {
        // Asked again while waiting for the transfer: an operator at the
        // window is told it is still under way; a second signal ends now.
        if (ask) {
            s_.dialogs.message("The program ends by itself once the transfer into the meter "
                               "is over.",
                               " ", platform::Buttons::Ok, platform::Icon::Information);
            return !files.transferring;
        }
        return true;
    }
    if (!ask) {
        files.endAfterTransfer = true;
        return false;
    }
    const int choice = s_.dialogs.choose(
        "A transfer into the meter is under way.\n\n"
        "Stop after the transfer: the program ends by itself once the meter has it all.\n"
        "Stop now: the transfer ends here, leaving the meter partly written.",
        " ", {"Stop after the transfer", "Stop now, leaving the meter partly written", "Cancel"}, 0,
        2);
    // The transfer may have finished while the question was up.
    if (!files.transferring) return choice != 2;
    if (choice == 0) files.endAfterTransfer = true;
    return choice == 1;
}

void Shell::start(const QString& appFolder, std::function<void()> handOver) {
    // Settings and help files are looked for beside the program; if its
    // folder cannot be made current the program still runs where it is.
    makeAppFolderCurrent(s_, appFolder);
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
    h.reached = [this](Milestone milestone) { menu_->reached(milestone); };
    // Exit in the communications windows (which have closed the link):
    // whatever is still waiting unwinds, every window goes, the loop ends.
    h.quitApplication = [this] { endRun(); };
    return h;
}

void Shell::chooseMeterTypeModal() {
    offer_->hide();
    frmApp choice(s_);
    choice.onActivate = [this] { closeSplashIfOpen(); };
    choice.quitNow = [this] { endRun(); };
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
