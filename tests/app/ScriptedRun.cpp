// The real program (the same start-up, windows and Qt serial layer as
// meterutil) with a scripted operator, for the real-time tests against
// metersim. Usage: meterutil_scripted SCENARIO APP_FOLDER METER_LOG
//
// The operator acts on what the meter has heard: METER_LOG is metersim's
// log (--log), read while the program runs. It reports what it did on
// standard output, one line each:
//   <event> <monotonic ms> <CPU ms of this process so far> [text]
// and ends as the program ends (its exit code is the program's). EXIT's
// text is the length of the meter's log when the operator acted: what lies
// beyond it the meter heard afterwards.

#include "ScriptedOperator.h"
#include "app/Program.h"
#include "app/Shell.h"
#include "app/ui/MainMenuWindow.h"
#include "app/ui/MeterTypeWindow.h"
#include "app/ui/SplashWindow.h"
#include "link/ui/CommunicationsWindow.h"
#include "link/ui/EstablishWindow.h"
#include "platform/OutputFile.h"
#include "readings/ReadingRecorder.h"
#include "readings/ui/ListWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace app;
using namespace meterlink;
using namespace session;

namespace {

using scripted::find;
using scripted::report;

// Runs `then` once `ready` holds, looking every 20 ms.
void when(std::function<bool()> ready, std::function<void()> then) {
    scripted::when(std::move(ready), std::move(then), 20);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The whole lines the meter heard, in order, from metersim's log (a line
// still without its carriage return is left out).
std::vector<std::string> heardLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" <- ");
        if (at == std::string::npos || line.find("(no CR") != std::string::npos) continue;
        lines.push_back(line.substr(at + 4));
    }
    return lines;
}

int heardCount(const std::string& log, const std::string& start) {
    int n = 0;
    for (const std::string& l : heardLines(log))
        if (l.rfind(start, 0) == 0) ++n;
    return n;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: meterutil_scripted SCENARIO APP_FOLDER METER_LOG\n");
        return 2;
    }
    const std::string scenario = argv[1];
    const std::string meterLog = argv[3];
    alarm(60); // never outlive a broken test
    QApplication app(argc, argv);
    std::unique_ptr<readings::ReadingRecorder> recorder;

    const int code = runProgram(
        app, QString::fromLocal8Bit(argv[2]),
        [&](Session& s, Shell& shell, CommunicationsWindow& comm) {
            EstablishWindow* ec = comm.establishWindow();
            MainMenuWindow* menu = &shell.mainMenu();
            MeterTypeWindow* offer = &shell.meterTypeOffer();
            Session* session = &s;
            std::unique_ptr<readings::ReadingRecorder>* recording = &recorder;
            QTimer::singleShot(
                100, [&shell] { QTest::mouseClick(shell.splash()->lblCopyR, Qt::LeftButton); });
            when([&comm] { return comm.isVisible(); },
                 [&comm] { find<QPushButton>(&comm, "cmd232")->click(); });

            // Exit (or its like) once the meter has heard enough: `heard` of
            // the lines it heard start with `start`. EXIT tells how much of
            // the meter's log there was at that moment.
            auto exitWhenHeard = [meterLog](std::string start, int heard,
                                            std::function<void()> exitNow) {
                when([meterLog, start,
                      heard] { return heardCount(readFile(meterLog), start) >= heard; },
                     [meterLog, exitNow = std::move(exitNow)] {
                         report("EXIT", std::to_string(readFile(meterLog).size()));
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

            when(
                [ec] { return ec->isVisible(); },
                [=] {
                    report("READY");
                    if (scenario == "exit-during-get-setup") {
                        // Exit while the probe word is in the meter (its
                        // configuration word with the upper digit 1).
                        toMainMenu([=] {
                            exitWhenHeard("*0W1151", 1,
                                          [menu] { menu->action("mnuExit")->trigger(); });
                            report("GET_SETUP");
                            menu->action("mnuGet")->trigger();
                        });
                    } else if (scenario == "quit-during-get-setup") {
                        // Quit on the meter-type window while the probe
                        // word is in the meter.
                        toMainMenu([=] {
                            exitWhenHeard("*0W1151", 1, [offer] { offer->cmdQuit->click(); });
                            report("GET_SETUP");
                            menu->action("mnuGet")->trigger();
                        });
                    } else if (scenario.rfind("exit-during-file-to-meter:", 0) == 0) {
                        // Exit between two blocks of File to Meter, answered
                        // "stop after the transfer".
                        const std::string file = scenario.substr(scenario.find(':') + 1);
                        toMainMenu([=] {
                            // Once the first block is in the meter.
                            exitWhenHeard("*1W", 1, [menu] { menu->action("mnuExit")->trigger(); });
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
                        // Closed once the meter has heard the table read's
                        // first line.
                        toMainMenu([=] {
                            const int before = int(heardLines(readFile(meterLog)).size());
                            exitWhenHeard("", before + 1, [menu] { menu->close(); });
                            report("TABLE", std::to_string(readFile(meterLog).size()));
                            menu->action("mnuMainNVM")->trigger();
                        });
                    } else if (scenario.rfind("list-across-vanishing:", 0) == 0) {
                        // The List open, recording to the file named, while
                        // the adapter vanishes and comes back again and again.
                        // Each caption of the List is reported as it changes,
                        // and any box that comes up (closed at once). End
                        // once the List came back twice and went on since.
                        const std::string csv = scenario.substr(scenario.find(':') + 1);
                        toMainMenu([=] {
                            report("GET_SETUP");
                            menu->action("mnuGet")->trigger();
                            *recording = std::make_unique<readings::ReadingRecorder>(*session);
                            (*recording)->start(platform::createOutputFile(csv).file, csv);
                            report("LIST");
                            menu->action("mnuList")->trigger();
                            struct Seen {
                                QString caption;
                                int returns = 0;
                                int cellAtReturn = 0;
                            };
                            auto seen = std::make_shared<Seen>();
                            auto* look = new QTimer(menu);
                            QObject::connect(look, &QTimer::timeout, [=] {
                                if (QWidget* box = QApplication::activeModalWidget()) {
                                    auto* message = qobject_cast<QMessageBox*>(box);
                                    report("BOX",
                                           message ? message->text().toStdString() : "a window");
                                    box->close();
                                }
                                auto* list = menu->findChild<readings::ListWindow*>();
                                if (!list || !list->isVisible()) return;
                                const int cell = list->ListRow + 20 * list->ListCol;
                                const QString caption = list->windowTitle();
                                if (caption != seen->caption) {
                                    if (seen->caption.contains("Link lost") &&
                                        !caption.contains("Link lost")) {
                                        ++seen->returns;
                                        seen->cellAtReturn = cell;
                                    }
                                    seen->caption = caption;
                                    report("CAPTION", caption.toStdString());
                                }
                                if (seen->returns >= 2 && cell > seen->cellAtReturn + 3) {
                                    look->stop();
                                    report("EXIT", std::to_string(readFile(meterLog).size()));
                                    list->cmdEnd->click();
                                    recording->reset();
                                    menu->action("mnuExit")->trigger();
                                }
                            });
                            look->start(20);
                        });
                    } else if (scenario == "establish-then-exit") {
                        establish();
                        QTimer::singleShot(0, [ec, meterLog] {
                            report("EXIT", std::to_string(readFile(meterLog).size()));
                            find<QPushButton>(ec, "cmdExitSC")->click();
                        });
                    } else if (scenario == "exit-during-scan") {
                        // Exit once the scan has put its first line on the line.
                        exitWhenHeard("", 1, [ec] { find<QPushButton>(ec, "cmdExitSC")->click(); });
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
