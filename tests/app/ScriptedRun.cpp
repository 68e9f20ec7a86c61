// The real program (the same start-up, windows and Qt serial layer as
// meterutil) with a scripted operator, for the real-time tests against
// metersim. Usage: meterutil_scripted SCENARIO APP_FOLDER
//
// It reports what it did on standard output, one line each:
//   <event> <monotonic ms> <CPU ms of this process so far> [text]
// and ends as the program ends (its exit code is the program's).

#include "ScriptedOperator.h"
#include "app/Program.h"
#include "app/Shell.h"
#include "app/frmApp.h"
#include "app/frmMMenuP.h"
#include "app/frmStart.h"
#include "link/frmComm.h"
#include "link/frmEC.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using scripted::find;
using scripted::report;

// Runs `then` once `ready` holds, looking every 20 ms.
void when(std::function<bool()> ready, std::function<void()> then) {
    scripted::when(std::move(ready), std::move(then), 20);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: meterutil_scripted SCENARIO APP_FOLDER\n");
        return 2;
    }
    const std::string scenario = argv[1];
    alarm(60); // never outlive a broken test
    QApplication app(argc, argv);

    const int code = runProgram(
        app, QString::fromLocal8Bit(argv[2]), [&](Session&, Shell& shell, frmComm& comm) {
            frmEC* ec = comm.establishWindow();
            frmMMenuP* menu = &shell.mainMenu();
            frmApp* offer = &shell.meterTypeOffer();
            QTimer::singleShot(
                100, [&shell] { QTest::mouseClick(shell.splash()->lblCopyR, Qt::LeftButton); });
            when([&comm] { return comm.isVisible(); },
                 [&comm] { find<QPushButton>(&comm, "cmd232")->click(); });

            auto exitAfter = [](int ms, std::function<void()> exitNow) {
                QTimer::singleShot(ms, [exitNow = std::move(exitNow)] {
                    report("EXIT");
                    exitNow();
                });
            };
            auto establish = [ec] {
                report("ESTABLISH");
                find<QPushButton>(ec, "cmdEstablish")->click();
                report("ESTABLISH_ENDED", find<QLabel>(ec, "Label1")->text().toStdString());
            };
            // Communications established, then the main menu.
            auto toMainMenu = [ec, menu, establish](std::function<void()> then) {
                QTimer::singleShot(0, establish);
                when([ec] { return find<QPushButton>(ec, "cmdMMenuSC")->isEnabled(); },
                     [ec, menu, then] {
                         find<QPushButton>(ec, "cmdMMenuSC")->click();
                         when([menu] { return menu->isVisible(); }, then);
                     });
            };

            when([ec] { return ec->isVisible(); },
                 [=] {
                     report("READY");
                     if (scenario == "exit-during-get-setup") {
                         toMainMenu([=] {
                             exitAfter(1500, [menu] { menu->action("mnuExit")->trigger(); });
                             report("GET_SETUP");
                             menu->action("mnuGet")->trigger();
                         });
                     } else if (scenario == "quit-during-get-setup") {
                         // Quit on the meter-type window once the probe word
                         // is in the meter (about 2.6 s in at 9600 baud).
                         toMainMenu([=] {
                             exitAfter(3100, [offer] { offer->cmdQuit->click(); });
                             report("GET_SETUP");
                             menu->action("mnuGet")->trigger();
                         });
                     } else if (scenario.rfind("exit-during-file-to-meter:", 0) == 0) {
                         // Exit between two blocks of File to Meter, answered
                         // "stop after the transfer".
                         const std::string file = scenario.substr(scenario.find(':') + 1);
                         toMainMenu([=] {
                             exitAfter(6000, [menu] { menu->action("mnuExit")->trigger(); });
                             when(
                                 [] {
                                     return qobject_cast<QMessageBox*>(
                                                QApplication::activeModalWidget()) != nullptr;
                                 },
                                 [] {
                                     auto* box = qobject_cast<QMessageBox*>(
                                         QApplication::activeModalWidget());
                                     for (QAbstractButton* b : box->buttons())
                                         if (b->text() == "Stop after the transfer") {
                                             report("ANSWERED", b->text().toStdString());
                                             b->click();
                                         }
                                 });
                             report("FILE_TO_METER");
                             menu->action("mnuFile2Meter")->trigger();
                             menu->txtFileName()->setText(QString::fromStdString(file));
                             QTest::keyClick(menu->txtFileName(), Qt::Key_Return);
                             report("TRANSFER_ENDED");
                         });
                     } else if (scenario == "close-during-table-read") {
                         // The meter-type window offered after identification stays open.
                         toMainMenu([=] {
                             exitAfter(1200, [menu] { menu->close(); });
                             report("TABLE");
                             menu->action("mnuMainNVM")->trigger();
                         });
                     } else if (scenario == "establish-then-exit") {
                         establish();
                         exitAfter(0, [ec] { find<QPushButton>(ec, "cmdExitSC")->click(); });
                     } else if (scenario == "exit-during-scan") {
                         exitAfter(1000, [ec] { find<QPushButton>(ec, "cmdExitSC")->click(); });
                         establish();
                     } else {
                         report("UNKNOWN_SCENARIO", scenario);
                         std::_Exit(2);
                     }
                 });
        });
    report("ENDED", std::to_string(code));
    return code;
}
