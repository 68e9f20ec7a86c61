// The real program (the same start-up, windows and Qt serial layer as
// meterutil) with an operator who opens the List and leaves it open, for
// the long runs against metersim (scripts/soak.sh). Usage:
//   meterutil_soak APP_FOLDER SECONDS
// The operator does nothing when the serial port is lost: the List brings
// the link back by itself (reconnecting is on, as a new settings file has
// it), and the run watches its caption for the way through each loss.
// A message box is answered and reported; the lost-port box counts as a
// loss the List did not survive.
//
// It reports on standard output, one line each:
//   <event> <monotonic ms> <CPU ms of this process so far> [text]
// LOST when the List's caption says it is reconnecting, RESUMED when the
// caption is its own again (with the attempts it took), and TICK lines once
// a second: "readings=N" (readings the List handed on so far) and
// "window=list|hidden|none".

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
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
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
            when([ec] { return ec->isVisible(); },
                 [=] {
                     report("READY");
                     report("ESTABLISH");
                     find<QPushButton>(ec, "cmdEstablish")->click();
                     report("ESTABLISH_ENDED", find<QLabel>(ec, "Label1")->text().toStdString());
                     when([ec] { return find<QPushButton>(ec, "cmdMMenuSC")->isEnabled(); },
                          [=] {
                              find<QPushButton>(ec, "cmdMMenuSC")->click();
                              // The menu settles first (what identification offers).
                              when([menu] { return menu->isVisible(); },
                                   [=] { QTimer::singleShot(1500, openList); });
                          });
                 });

            // The List's caption tells the way through a loss; every box is
            // answered.
            auto* watch = new QTimer(menu);
            auto reconnecting = std::make_shared<bool>(false);
            auto lastAttempt = std::make_shared<std::string>();
            QObject::connect(watch, &QTimer::timeout, [=, &list, &readings] {
                readings();
                if (list) {
                    const std::string title = list->windowTitle().toStdString();
                    const std::size_t at = title.find("Link lost: reconnecting");
                    if (at != std::string::npos) {
                        if (!*reconnecting) report("LOST", title.substr(at));
                        *reconnecting = true;
                        *lastAttempt = title.substr(at);
                    } else if (*reconnecting) {
                        *reconnecting = false;
                        report("RESUMED", *lastAttempt);
                    }
                }
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                const std::string text = box->text().toStdString();
                const bool lost = text.find("serial port was lost") != std::string::npos;
                report(lost ? "LOST_BOX" : "MESSAGE", text);
                box->buttons().first()->click();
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
