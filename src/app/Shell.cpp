#include "app/Shell.h"

#include "app/Ending.h"
#include "app/StartUp.h"
#include "app/ui/MainMenuWindow.h"
#include "app/ui/MenuFeatures.h"
#include "app/ui/MeterTypeWindow.h"
#include "app/ui/SplashWindow.h"

#include "link/Transport.h"

#include <QCoreApplication>

namespace app {

using meterlink::ask;
using meterlink::linkEnding;
using meterlink::LinkWindowHooks;
using session::Milestone;
using session::Session;

Shell::Shell(Session& s, platform::Printer& printer) : s_(s), printer_(printer) {
    endApplication = [] { leaveEventLoop(); };

    menu_ = std::make_unique<MainMenuWindow>(s_);
    menu_->endApplication = [this] {
        if (endApplication) endApplication();
    };
    menu_->requestEnd = [this] { return endRun(); };
    connectFeatures(*menu_, s_, printer_);

    offer_ = std::make_unique<MeterTypeWindow>(s_);
    offer_->onActivate = [this] { closeSplashIfOpen(); };
    offer_->quitNow = [this] { endRun(); };
    s_.endProgram = [this] { endRun(); };

    s_.chooseMeterTypeModal = [this] { chooseMeterTypeModal(); };
    s_.offerMeterType = [this] { offerMeterType(); };

    // The port has closed itself (adapter pulled out). Every exchange now
    // fails at once; say why, once, after the exchange in progress is over.
    s_.LinkPort.setFaultHandler([this](const std::string& why) {
        // A reading window that reconnects says so in its own caption.
        if (s_.link.resumesAfterLoss && s_.link.resumesAfterLoss()) return;
        s_.pump.schedule(0, [this, why] {
            // The program is ending anyway; while it closes the link (its
            // last pause) nobody may be there to answer a box.
            if (ending_ || linkEnding(s_)) return;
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
    // The answer to a question may already have ended the run.
    if (s_.files.transferring && !endDuringTransfer(ask)) return ending_;
    endNow();
    return true;
}

void Shell::endNow() {
    if (ending_) return;
    ending_ = true;
    // A box still up goes with the run, unanswered.
    asking_ = false;
    question_.reset();
    endProgram(s_, nullptr, endApplication);
}

bool Shell::endDuringTransfer(bool ask) {
    auto& files = s_.files;
    if (!ask) {
        // A signal: nobody may be at the window to answer. It takes the
        // default, also for a question already up, and the end waits for
        // the transfer; only a second signal ends at once.
        if (asking_ && question_) question_->answer(0);
        if (signalled_) return true;
        signalled_ = true;
        files.endAfterTransfer = true;
        return false;
    }
    if (asking_) return false; // the question is up already
    if (files.endAfterTransfer) {
        // Asked again while waiting for the transfer: the operator is told
        // it is still under way, without holding it up.
        question_ = s_.dialogs.chooseOpen(
            "The program ends by itself once the transfer into the meter is over.", " ", {"OK"}, 0,
            0, platform::Icon::Information, nullptr);
        return false;
    }
    // The transfer goes on while the question is up.
    asking_ = true;
    question_ = s_.dialogs.chooseOpen(
        "A transfer into the meter is under way.\n\n"
        "Stop after the transfer: the program ends by itself once the meter has it all.\n"
        "Stop now: the transfer ends here, leaving the meter partly written.",
        " ", {"Stop after the transfer", "Stop now, leaving the meter partly written", "Cancel"}, 0,
        2, platform::Icon::Question, [this](int choice) { transferAnswered(choice); });
    return false;
}

void Shell::transferAnswered(int choice) {
    asking_ = false;
    if (ending_ || choice == 2) return;
    // The transfer may have finished while the question was up.
    if (choice == 0 && s_.files.transferring)
        s_.files.endAfterTransfer = true;
    else
        endNow();
}

void Shell::start(const QString& appFolder, std::function<void()> handOver) {
    // Settings and help files are looked for beside the program; if its
    // folder cannot be made current the program still runs where it is.
    makeAppFolderCurrent(s_, appFolder);
    splash_ = std::make_unique<SplashWindow>(s_, std::move(handOver));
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
    MeterTypeWindow choice(s_);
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

} // namespace app
