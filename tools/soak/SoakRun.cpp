// The real program (the same start-up, windows and Qt serial layer as
// meterutil) with an operator who opens the List and leaves it open, for
// the long runs against metersim (scripts/soak.sh). Usage:
//   meterutil_soak APP_FOLDER SECONDS
// When the serial port is lost, it answers the message, ends the List and,
// once the adapter's link is back, establishes communications again and
// opens the List anew ("activation").
//
// It reports on standard output, one line each:
//   <event> <monotonic ms> <CPU ms of this process so far> [text]
// with TICK lines once a second: "readings=N" (readings the Lists handed on
// so far) and "window=list|hidden|none".

#include "ScriptedOperator.h"
#include "app/Program.h"
#include "app/Shell.h"
#include "app/ui/MainMenuWindow.h"
#include "app/ui/SplashWindow.h"
#include "link/ui/CommunicationsWindow.h"
#include "link/ui/EstablishWindow.h"
#include "readings/ui/ListWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

using namespace app;
using namespace meterlink;
using namespace readings;
using namespace session;

namespace {

using scripted::find;
using scripted::report;

// Runs `then` once `ready` holds, looking every 50 ms.
void when(std::function<bool()> ready, std::function<void()> then) {
    scripted::when(std::move(ready), std::move(then), 50);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: meterutil_soak APP_FOLDER SECONDS\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const long long seconds = std::atoll(argv[2]);
    QApplication app(argc, argv);
    // Readings the Lists of this run handed on: those of the Lists that
    // ended (as last seen, every 100 ms), and the one open now.
    long long readingsBefore = 0;
    long long lastHanded = 0;
    QPointer<ListWindow> list;
    auto readings = [&] {
        if (list) {
            lastHanded = list->acquisition().readingsHanded();
        } else {
            readingsBefore += lastHanded;
            lastHanded = 0;
        }
        return readingsBefore + lastHanded;
    };
    bool awaitingActivation = false;

    const int code =
        runProgram(app, folder, [&](Session&, Shell& shell, CommunicationsWindow& comm) {
            EstablishWindow* ec = comm.establishWindow();
            MainMenuWindow* menu = &shell.mainMenu();
            QTimer::singleShot(
                100, [&shell] { QTest::mouseClick(shell.splash()->lblCopyR, Qt::LeftButton); });
            when([&comm] { return comm.isVisible(); },
                 [&comm] { find<QPushButton>(&comm, "cmd232")->click(); });

            auto watchList = [menu, &list] {
                list = menu->findChild<ListWindow*>();
                return !list.isNull();
            };
            auto openList = [=] {
                report("LIST");
                menu->action("mnuList")->trigger();
                when(watchList, [] { report("LIST_OPEN"); });
            };
            auto establishThenList = [=] {
                report("ESTABLISH");
                if (!ec->isVisible()) ec->show();
                // Established once, the button waits for a choice: 19200 baud again.
                auto* establishButton = find<QPushButton>(ec, "cmdEstablish");
                if (!establishButton->isEnabled()) find<QRadioButton>(ec, "optECB(6)")->click();
                establishButton->click();
                report("ESTABLISH_ENDED", find<QLabel>(ec, "Label1")->text().toStdString());
                when([ec] { return find<QPushButton>(ec, "cmdMMenuSC")->isEnabled(); },
                     [=] {
                         find<QPushButton>(ec, "cmdMMenuSC")->click();
                         // The menu settles first (what identification offers).
                         when([menu] { return menu->isVisible(); },
                              [=] { QTimer::singleShot(1500, openList); });
                     });
            };
            when([ec] { return ec->isVisible(); },
                 [=] {
                     report("READY");
                     QTimer::singleShot(0, establishThenList);
                 });

            // Every message is answered; the lost port starts the way back.
            auto* watch = new QTimer(menu);
            QObject::connect(watch, &QTimer::timeout, [=, &awaitingActivation, &readings] {
                readings();
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                const std::string text = box->text().toStdString();
                const bool lost = text.find("serial port was lost") != std::string::npos;
                report(lost ? "LOST" : "MESSAGE", text);
                box->buttons().first()->click();
                if (!lost || awaitingActivation) return;
                awaitingActivation = true;
                QTimer::singleShot(0, [=, &awaitingActivation] {
                    if (auto* list = menu->findChild<ListWindow*>()) list->cmdEnd->click();
                    const QString link = folder + "/ports/COM2";
                    when([link] { return QFileInfo(link).isSymLink(); },
                         [=, &awaitingActivation] {
                             report("ADAPTER_BACK");
                             awaitingActivation = false;
                             establishThenList();
                         });
                });
            });
            watch->start(100);

            auto* tick = new QTimer(menu);
            QObject::connect(tick, &QTimer::timeout, [&list, &readings] {
                const long long n = readings();
                report("TICK", "readings=" + std::to_string(n) + " window=" +
                                   (list ? (list->isVisible() ? "list" : "hidden") : "none"));
            });
            tick->start(1000);

            QTimer::singleShot(static_cast<int>(seconds * 1000), [menu] {
                report("EXIT");
                if (auto* list = menu->findChild<ListWindow*>()) list->cmdEnd->click();
                QTimer::singleShot(500, [menu] { menu->action("mnuExit")->trigger(); });
            });
        });
    report("ENDED", std::to_string(code));
    return code;
}
