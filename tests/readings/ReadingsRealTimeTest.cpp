// Real time: the acquisition through the Qt serial layer and a ports/COMn
// link to a running metersim, whose readings change length.

#include "CoreApp.h"
#include "FakeDialogs.h"
#include "TempFolder.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "readings/Acquisition.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace session;

namespace {

// A reading shorter than all before it, then silence: the port's minimum
// count must not hold it back for a next reading that never comes.
TEST(ReadingsRealTime, AShorterReadingThenSilenceIsShown) {
    coreApp();
    TempFolder folder;
    const QString dir = QString::fromStdString(folder.path());
    const QString log = QString::fromStdString(folder.file("metersim.log"));
    // Readings without leading zeros every 50 ms, falling from 11.0 by 0.25
    // a second: "+10.0" and the like, then "+9.9" at 4.2 s from the start;
    // the meter leaves the bus one reading later, so exactly one shorter
    // reading is sent before the silence.
    QProcess sim;
    sim.start(QStringLiteral(METERSIM_PATH),
              {"--dir", dir, "--port", "2", "--baud", "9600", "--log", log, "--width", "0",
               "--signal", "ramp:10:-1:8", "--period", "50", "--fault", "drop-at:4.25"});
    ASSERT_TRUE(sim.waitForStarted(5000)) << sim.errorString().toStdString();
    const QString link = dir + "/ports/COM2";
    QDeadlineTimer ready(10000);
    while (!QFileInfo(link).isSymLink() && !ready.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo(link).isSymLink()) << sim.readAllStandardError().toStdString();

    platform::QtSerialPort port{folder.file("ports")};
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    FakeDialogs dialogs;
    Session s{port, clock, pump, dialogs};
    s.meter.MeterAddr = "0";
    s.meter.setFamily(Family::Dpm);
    s.meter.MeterVersion = 0x40;
    ASSERT_TRUE(port.open(2, "9600,n,8,1")) << port.errorText();
    s.link.CharTime = 1;

    std::vector<std::string> readings;
    {
        readings::Acquisition acq(s, readings::Variant::Plot);
        QEventLoop loop;
        acq.subscribe([&](const std::string& r) {
            readings.push_back(r);
            if (r == "+9.9") QTimer::singleShot(300, &loop, &QEventLoop::quit);
        });
        acq.open();
        acq.startLoop();
        // The shorter reading comes 4.2 s after the meter started; past 6 s
        // it was held back.
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    port.close();
    sim.terminate();
    sim.waitForFinished(5000);

    ASSERT_GE(readings.size(), 10u) << "the output did not start";
    EXPECT_EQ(readings.front().size(), 5u) << readings.front();
    EXPECT_EQ(readings.back(), "+9.9") << "the shorter reading was not shown";
    QFile heard(log);
    ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
    EXPECT_TRUE(heard.readAll().contains("<- *0A0")) << "the meter heard the start command";
}

} // namespace
