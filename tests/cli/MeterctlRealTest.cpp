// Real time, end to end: the meterctl program itself against metersim on a
// pseudo-terminal linked as ports/COM2, as a technician would run it.

#include "NetworkServer.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>

namespace {

QCoreApplication& qapp() {
    static int argc = 1;
    static char name[] = "cli_meterctl_realtime";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct Meterctl : ::testing::Test {
    TempFolder folder;
    const QString dir = QFile::decodeName(folder.path().c_str());
    const QString ports = dir + "/ports";
    QProcess sim;
    QString stdoutFile; // where meterctl's standard output goes (none: read back)

    void startSim(const QStringList& args) {
        qapp();
        sim.setProgram(QStringLiteral(METERSIM_PATH));
        sim.setArguments(QStringList{"--dir", dir, "--log", dir + "/sim.log"} + args);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000)) << sim.errorString().toStdString();
        QDeadlineTimer ready(10000);
        while (!QFileInfo(ports + "/COM2").isSymLink() && !ready.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(QFileInfo(ports + "/COM2").isSymLink());
    }
    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
    // What metersim logged: every line it heard ("<- ...") and answered.
    std::string simLog() const { return folder.read("sim.log"); }

    // Runs meterctl with `args` (and the ports folder); `during` is called
    // every 20 ms while it runs, with the process; `setup` before it starts.
    Outcome meterctl(QStringList args, const std::function<void(QProcess&)>& during = {},
                     const QByteArray& input = {},
                     const std::function<void(QProcess&)>& setup = {}) {
        qapp();
        QProcess p;
        p.setProgram(QStringLiteral(METERCTL_PATH));
        p.setWorkingDirectory(dir);
        // The ports folder goes in front of a "--" that ends the options.
        const qsizetype end = args.indexOf("--");
        args.insert(end < 0 ? args.size() : end, ports);
        args.insert(end < 0 ? args.size() - 1 : end, "--ports");
        p.setArguments(args);
        if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
        if (setup) setup(p);
        p.start();
        EXPECT_TRUE(p.waitForStarted(5000));
        p.write(input);
        p.closeWriteChannel();
        QDeadlineTimer limit(120000);
        while (!p.waitForFinished(20) && !limit.hasExpired())
            if (during) during(p);
        Outcome r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }
    void interrupt(QProcess& p) { ::kill(static_cast<pid_t>(p.processId()), SIGINT); }
};

TEST_F(Meterctl, IdentifiesTheMeterAsEstablishDoes) {
    startSim({"--address", "1", "--family", "2", "--version", "41", "--board", "2"});
    Outcome r = meterctl({"identify"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family   Weight Meter (code 2)\nversion  41\naddress  1\nboard    2\n"
                     "port     2, 9600 baud\n");
    r = meterctl({"identify", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"family\": \"Weight Meter\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"boardClass\": 2"), std::string::npos) << r.out;
    // Wake-up, address, version and family, the input board: the program's lines.
    const std::string log = simLog();
    EXPECT_NE(log.find("<- ***************0A1"), std::string::npos) << log;
    EXPECT_NE(log.find("<- *0J132"), std::string::npos);
    EXPECT_NE(log.find("<- *1X16D"), std::string::npos);
    EXPECT_NE(log.find("<- *1X110"), std::string::npos);

    // The port given by its device path instead of its number.
    r = meterctl({"identify", "--port", ports + "/COM2"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("port     " + (ports + "/COM2").toStdString() + ", 9600 baud"),
              std::string::npos)
        << r.out;
}

TEST_F(Meterctl, SurveysAThreeMeterBusAndFindsExactlyThoseThree) {
    startSim({"--bus", "rs485", "--address", "3", "--meter", "--family", "3", "--address", "17",
              "--meter", "--family", "2", "--address", "30"});
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    const Outcome r = meterctl({"survey", "--bus", "rs485", "--timeout", "250"});
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() - start;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "3\tDPM\t40\t9600\n17\tCounter\t50\t9600\n30\tWeight Meter\t40\t9600\n");
    RecordProperty("survey_ms", std::to_string(ms));
    // Every address was asked.
    EXPECT_EQ(count(simLog(), "J132"), 32) << simLog();
}

TEST_F(Meterctl, BackupCompareChangeCompareRestoreCompare) {
    startSim({"--address", "1"});
    const QStringList quick = {"--block-pause", "100"};

    Outcome r = meterctl(QStringList{"backup", "shipped.NVM"} + quick);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string image = folder.read("shipped.NVM");
    EXPECT_EQ(image.size(), 4 * 130u + 134u);

    r = meterctl(QStringList{"compare", "shipped.NVM"} + quick);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // One word changed by hand, as the console sends it: location 15's low byte.
    const std::string word = image.substr(std::size_t(0x1F - 0x15) * 4, 4);
    const std::string changed = word.substr(0, 2) + (word.substr(2) == "40" ? "41" : "40");
    r = meterctl({"send", QString::fromStdString("*1W115" + changed)});
    EXPECT_EQ(r.code, 0) << r.err;

    r = meterctl(QStringList{"compare", "shipped.NVM"} + quick);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "15L S/C TYPE  file " + word + "  meter " + changed + "\n");
    r = meterctl(QStringList{"compare", "shipped.NVM", "--json"} + quick);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "[{\"location\": \"15\", \"names\": \"15L S/C TYPE\", \"file\": \"" + word +
                         "\", \"meter\": \"" + changed + "\"}]\n");

    r = meterctl(QStringList{"restore", "shipped.NVM", "--yes"} + quick);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count(simLog(), "<- *1W"), 1 + 5); // the hand-made change, then five blocks

    r = meterctl(QStringList{"compare", "shipped.NVM"} + quick);
    EXPECT_EQ(r.code, 0) << r.err << r.out;

    // A backup that fails leaves the file of that name as it was.
    sim.terminate();
    sim.waitForFinished(5000);
    startSim({"--address", "1", "--fault", "drop:3"});
    r = meterctl(QStringList{"backup", "shipped.NVM", "--timeout", "300"} + quick);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("did not come back from the meter"), std::string::npos) << r.err;
    EXPECT_EQ(folder.read("shipped.NVM"), image);
}

TEST_F(Meterctl, RestoreOfAMalformedFileSendsNothing) {
    startSim({"--address", "1"});
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += std::string(128, '0') + "\r\n";
    text += std::string(131, '0') + "\r\n"; // one digit short
    folder.write("short.NVM", text);
    const Outcome r = meterctl({"restore", "short.NVM", "--yes"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("line 5 holds 131 characters"), std::string::npos) << r.err;
    EXPECT_EQ(simLog().find("<-"), std::string::npos) << simLog();

    // Without --yes and no terminal to ask on: nothing is sent either.
    folder.write("good.NVM", std::string(text).insert(text.size() - 2, "0"));
    const Outcome r2 = meterctl({"restore", "good.NVM"});
    EXPECT_EQ(r2.code, 2) << r2.err;
    EXPECT_EQ(simLog().find("<-"), std::string::npos) << simLog();
}

TEST_F(Meterctl, CtrlCDuringRestoreFinishesTheBlockUnderWay) {
    startSim({"--address", "1"});
    ASSERT_EQ(meterctl({"backup", "b.NVM", "--block-pause", "100"}).code, 0);
    bool pressed = false;
    const Outcome r =
        meterctl({"restore", "b.NVM", "--yes", "--block-pause", "1500"}, [&](QProcess& p) {
            if (!pressed && count(simLog(), "<- *1WR3A") == 1) {
                pressed = true;
                interrupt(p);
            }
        });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_NE(r.err.find("stopped: 2 of 5 blocks written"), std::string::npos) << r.err;
    EXPECT_EQ(count(simLog(), "<- *1W"), 2) << simLog();
}

TEST_F(Meterctl, CapturesTwoSecondsOfReadingsAsCsv) {
    startSim({"--address", "1", "--signal", "ramp:50:10:20"});
    const Outcome r = meterctl({"capture", "--seconds", "2"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Rows end in CR LF, as every file of readings does.
    ASSERT_GE(r.out.size(), 2u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
    const QStringList lines = QString::fromStdString(r.out).split("\r\n", Qt::SkipEmptyParts);
    // How many readings two seconds bring is bench/realrun_bench's figure;
    // here two at least, to see them in order.
    ASSERT_GE(lines.size(), 3) << r.out;
    EXPECT_EQ(lines[0], "Time,Reading,Value,Status");
    const QRegularExpression row(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d),([+-]\d{5}\.\d),(-?\d+(\.\d)?),$)");
    QString lastTime;
    double lastValue = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto m = row.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_GT(m.captured(1), lastTime) << "times increase";
        lastTime = m.captured(1);
        const double value = m.captured(3).toDouble();
        EXPECT_DOUBLE_EQ(value, m.captured(2).toDouble()); // the value is the reading's
        EXPECT_GE(value, 40.0);                            // the ramp around 50
        EXPECT_LE(value, 60.0);
        EXPECT_GE(value, lastValue - 20.0); // rising, save where the ramp starts over
        lastValue = value;
    }
    // The output was started and stopped again.
    const std::string log = simLog();
    EXPECT_NE(log.find("<- *1A0"), std::string::npos);
    EXPECT_GT(log.rfind("<- *1A1"), log.find("<- *1A0"));
}

TEST_F(Meterctl, CtrlCEndsACaptureCleanlyWithTheFileWhole) {
    startSim({"--address", "1"});
    bool pressed = false;
    // Pressed once two rows are in the file.
    const Outcome r = meterctl({"capture", "--csv", "log.csv"}, [&](QProcess& p) {
        if (!pressed && count(folder.read("log.csv"), "\n") >= 3) {
            pressed = true;
            interrupt(p);
        }
    });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string csv = folder.read("log.csv");
    EXPECT_EQ(csv.rfind("Time,Reading,Value,Status\r\n", 0), 0u) << csv;
    EXPECT_GE(count(csv, ",+00012.3,12.3,\r\n"), 2) << csv;
    EXPECT_EQ(csv.back(), '\n');
    EXPECT_GT(simLog().rfind("<- *1A1"), simLog().find("<- *1A0"));
}

// The file is written while the readings come, whole rows at least once a
// second: a capture killed outright leaves what it had, and no cut row.
TEST_F(Meterctl, ACaptureKilledOutrightLeavesItsFileWithWholeRows) {
    startSim({"--address", "1"});
    for (const int signal : {SIGKILL, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(dir + "/log.csv");
        bool killed = false;
        QElapsedTimer running;
        running.start();
        const Outcome r =
            meterctl({"capture", "--csv", "log.csv", "--seconds", "120"}, [&](QProcess& p) {
                if (!killed && count(folder.read("log.csv"), "\n") >= 4) {
                    killed = true;
                    ::kill(static_cast<pid_t>(p.processId()), signal);
                } else if (!killed && running.hasExpired(60000)) { // hang guard only
                    p.kill();
                }
            });
        EXPECT_TRUE(killed) << "the file showed no rows while the capture ran";
        EXPECT_EQ(r.code, -1) << r.err;
        const std::string csv = folder.read("log.csv");
        EXPECT_EQ(csv.rfind("Time,Reading,Value,Status\r\n", 0), 0u) << csv;
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv.back(), '\n');
        EXPECT_EQ(count(csv, "\n") - 1, count(csv, ",+00012.3,12.3,\r\n")) << csv;
    }
}

// A standard output that goes away ends the capture as Ctrl-C does: the
// meter's output is stopped, and the exit code says the output failed.
TEST_F(Meterctl, ACaptureWhoseOutputGoesAwayStopsTheMeterAndSaysSo) {
    startSim({"--address", "1"});
    QProcess head;
    // head takes three lines and goes: the capture ends long before its minute.
    const Outcome r = meterctl({"capture", "--seconds", "60"}, {}, {}, [&](QProcess& p) {
        p.setStandardOutputProcess(&head);
        head.start("head", {"-n", "3"});
    });
    head.waitForFinished(5000);
    EXPECT_EQ(head.readAllStandardOutput().count('\n'), 3);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("cannot write to standard output (Broken pipe)"), std::string::npos)
        << r.err;
    const std::string log = simLog();
    ASSERT_NE(log.find("<- *1A0"), std::string::npos) << log;
    EXPECT_GT(log.rfind("<- *1A1"), log.find("<- *1A0")) << log;

    // An output that takes nothing: told before the meter's output is started.
    const Outcome full = meterctl({"capture", "--count", "3"}, {}, {},
                                  [](QProcess& p) { p.setStandardOutputFile("/dev/full"); });
    EXPECT_EQ(full.code, 4) << full.err;
    EXPECT_NE(full.err.find("cannot write to standard output (No space left on device)"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(count(simLog(), "<- *1A0"), 1);
}

// A meter that stops sending ends the capture: here metersim is stopped
// (SIGSTOP, its line left open) once two readings are out.
TEST_F(Meterctl, ACaptureOfAMeterThatStopsSendingEnds) {
    startSim({"--address", "1"});
    stdoutFile = dir + "/out.csv";
    bool stopped = false;
    const Outcome r = meterctl({"capture", "--stall", "2", "--seconds", "60"}, [&](QProcess&) {
        if (!stopped && count(folder.read("out.csv"), ",+00012.3,12.3,\r\n") >= 2) {
            stopped = true;
            ::kill(static_cast<pid_t>(sim.processId()), SIGSTOP);
        }
    });
    if (stopped) ::kill(static_cast<pid_t>(sim.processId()), SIGCONT);
    ASSERT_TRUE(stopped) << r.err;
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("the meter stopped sending: no reading for 2 s"), std::string::npos)
        << r.err;
    const std::string out = folder.read("out.csv");
    EXPECT_GE(count(out, ",+00012.3,12.3,\r\n"), 2) << out;
    EXPECT_EQ(count(out, "\n") - 1, count(out, ",+00012.3,12.3,\r\n")) << out;
}

TEST_F(Meterctl, EachExitCodeWithItsReason) {
    startSim({"--address", "1"});
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    folder.write("bad.NVM", "0123\r\n");
    const std::vector<Case> cases = {
        {{"identify", "--baud", "12"}, 2, "usage: meterctl identify"},
        {{"identify", "--port", "9"},
         3,
         "Communication Failed - Port 9 failed at Baud = 9600: the "
         "port cannot be opened"},
        {{"identify", "--baud", "4800", "--timeout", "300"},
         3,
         "Communication Failed - Port 2 failed at Baud = 4800: no meter answered"},
        {{"compare", "bad.NVM"}, 4, "bad.NVM holds 1 block; an image needs 5"},
        {{"backup", "no/such/folder/x.NVM"}, 4, "its folder does not exist"},
        {{"capture", "--csv", "no/such/folder/x.csv", "--count", "1"}, 4, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = meterctl(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The adapter goes (metersim ends, its pseudo-terminal with it) while the
// command is at work: a failed link, told once.
struct LostPort : Meterctl {
    // Runs meterctl with `args` and takes the adapter away once `ready`.
    Outcome loseThePortWhen(const QStringList& args, const std::function<bool()>& ready) {
        bool gone = false;
        Outcome r = meterctl(args, [&](QProcess&) {
            if (!gone && ready()) {
                gone = true;
                sim.terminate();
            }
        });
        EXPECT_TRUE(gone) << "the command ended before the adapter went\n" << r.err;
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_EQ(count(r.err, "the port was lost"), 1) << r.err;
        return r;
    }
};

TEST_F(LostPort, ABackupIsAFailedLinkAndLeavesNoFile) {
    startSim({"--address", "1"});
    // Once the first block has been asked for.
    loseThePortWhen({"backup", "lost.NVM", "--block-pause", "1000"},
                    [&] { return count(simLog(), "<- *1XW") >= 1; });
    EXPECT_FALSE(QFileInfo::exists(dir + "/lost.NVM"));
}

TEST_F(LostPort, ACaptureWithoutReconnectingIsAFailedLinkAndTheRowsSoFarAreKept) {
    startSim({"--address", "1"});
    // Once two rows are in the file.
    const Outcome r = loseThePortWhen({"capture", "--csv", "log.csv", "--no-reconnect"}, [&] {
        return count(folder.read("log.csv"), ",+00012.3,12.3,\r\n") >= 2;
    });
    EXPECT_EQ(r.err.find("stopped sending"), std::string::npos) << r.err;
    const std::string csv = folder.read("log.csv");
    EXPECT_EQ(csv.rfind("Time,Reading,Value,Status\r\n", 0), 0u) << csv;
    EXPECT_GE(count(csv, ",+00012.3,12.3,\r\n"), 2) << csv;
    EXPECT_EQ(count(csv, "\n") - 1, count(csv, ",+00012.3,12.3,\r\n")) << csv;
}

// What a script sees: a refusal, a failure or output that never arrived is
// an exit code other than 0, with its reason, and a refused command puts
// nothing on the line.
TEST_F(Meterctl, RefusalsAndFailuresAreNeverSuccess) {
    startSim({"--bus", "rs485", "--address", "1", "--meter", "--address", "2"});
    const QStringList bus = {"--bus", "rs485"};
    struct Case {
        QStringList args;
        bool toFullDevice; // standard output to /dev/full
        int code;
        std::string says;
        bool sendsNothing;
    };
    const std::string fullDevice = "cannot write to standard output: No space left on device";
    const std::vector<Case> cases = {
        // The memory-image commands reach address 1 only: meter 2 is not
        // read or written in place of meter 1's image.
        {QStringList{"backup", "b.NVM", "--address", "2"} + bus, false, 2,
         "backup goes to address 1, where the program sends the memory-image commands, not to "
         "--address 2",
         true},
        {QStringList{"restore", "b.NVM", "--yes", "--address", "2"} + bus, false, 2,
         "not to --address 2", true},
        {{"identify", "--frob"}, false, 2, "unknown option --frob", true},
        {{"identify", "-v"}, false, 2, "unknown option -v", true},
        {QStringList{"send", "*1B1\r*1W1150000"} + bus, false, 2,
         "Character 5 of the line is a line break", true},
        {QStringList{"send", QString::fromUtf8("*1L\u20AC")} + bus, false, 2,
         "Character 4 of the line (U+20AC) cannot be sent", true},
        {QStringList{"send", QString(100000, 'A')} + bus, false, 2,
         "The line is 100000 characters long", true},
        {QStringList{"survey", "--addresses", "20-21", "--timeout", "100"} + bus, false, 3,
         "no meter answered", false},
        {QStringList{"send", "--address", "1"} + bus + QStringList{"--", "*1B1"}, false, 0, "",
         false},
        {QStringList{"identify", "--address", "2"} + bus, true, 4, fullDevice, false},
        {{"ports"}, true, 4, fullDevice, true},
        {{"ports", "--help"}, true, 4, fullDevice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').left(80).toStdString());
        const int heardBefore = count(simLog(), "<-");
        stdoutFile = c.toFullDevice ? QStringLiteral("/dev/full") : QString();
        const Outcome r = meterctl(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.sendsNothing) {
            EXPECT_EQ(count(simLog(), "<-"), heardBefore) << simLog();
        }
        if (c.code == 0) {
            EXPECT_EQ(r.out, "+00012.3\n");
        }
    }
    EXPECT_EQ(simLog().find("W115"), std::string::npos) << simLog();
}

// A capture's rows as their Status gives them, a run of readings as one
// "R": "R,link lost,link back,R".
std::string rowsInBrief(const std::string& csv) {
    std::string brief;
    std::istringstream rows(csv);
    std::string row;
    std::getline(rows, row); // the header
    bool inReadings = false;
    while (std::getline(rows, row)) {
        if (row.empty() || row.back() != '\r') break; // a row still coming
        row.pop_back();
        const std::string status = row.substr(row.rfind(',') + 1);
        if (status.empty() && inReadings) continue;
        inReadings = status.empty();
        brief += (brief.empty() ? "" : ",") + (inReadings ? std::string("R") : status);
    }
    return brief;
}

// Readings after the last row that marks the link.
int readingsAtTheEnd(const std::string& csv) {
    int n = 0;
    std::istringstream rows(csv);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row))
        if (!row.empty() && row.back() == '\r')
            n = row.size() > 1 && row[row.size() - 2] == ',' ? n + 1 : 0;
    return n;
}

struct CaptureAcrossAGap : Meterctl {
    QElapsedTimer running;
    CaptureAcrossAGap() {
        stdoutFile = dir + "/out.csv";
        running.start();
    }
    std::string csv() const { return folder.read("out.csv"); }
    // Ends a capture that went wrong, so the test fails instead of waiting.
    bool hung(QProcess& p) {
        if (!running.hasExpired(30000)) return false;
        p.kill();
        return true;
    }
};

// metersim's adapter vanishes two seconds after it came and is back 0.3 s
// later, again and again: the capture goes on after each gap, the loss told
// once a gap, each gap marked in the rows and the output started again.
TEST_F(CaptureAcrossAGap, GoesOnEachTimeTheAdapterComesBack) {
    startSim({"--address", "1", "--fault", "vanish-every:2:0.3"});
    bool pressed = false;
    const Outcome r = meterctl({"capture"}, [&](QProcess& p) {
        if (pressed || hung(p)) return;
        // Two gaps over and readings after the second.
        if (count(rowsInBrief(csv()), "link back") == 2 && readingsAtTheEnd(csv()) >= 2) {
            pressed = true;
            interrupt(p);
        }
    });
    ASSERT_TRUE(pressed) << r.err << csv();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(rowsInBrief(csv()), "R,link lost,link back,R,link lost,link back,R") << csv();
    EXPECT_EQ(count(r.err, "meterctl: link lost ("), 2) << r.err;
    EXPECT_EQ(count(r.err, "meterctl: link back after "), 2) << r.err;
    const std::string log = simLog();
    EXPECT_GE(count(log, "the adapter has vanished"), 2) << log;
    EXPECT_EQ(count(log, "<- *1A0"), 3) << log;
    EXPECT_GT(log.rfind("<- *1A1"), log.rfind("<- *1A0")) << log;
}

// ser2net in front of metersim's pseudo-terminal, raw TCP and with the
// Telnet COM-PORT option, killed under the capture and started again once
// meterctl has seen the loss: the capture goes on.
TEST_F(CaptureAcrossAGap, GoesOnWhenTheNetworkServerIsBack) {
    startSim({"--address", "1"});
    const QString device = QFileInfo(ports + "/COM2").symLinkTarget();
    for (const bool telnet : {true, false}) {
        SCOPED_TRACE(telnet ? "rfc2217" : "tcp");
        QFile::remove(stdoutFile);
        running.restart();
        const std::vector<Ser2netProcess::Port> served = {{telnet, freeLocalPort(), device, 9600}};
        const QString config = dir + "/ser2net.yaml";
        Ser2netProcess server;
        std::string why;
        ASSERT_TRUE(server.start(config, served, why)) << why;
        const QString address =
            QString(telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + QString::number(served[0].port);
        enum { Reading, Killed, Back, Pressed } stage = Reading;
        const Outcome r = meterctl({"capture", "--port", address}, [&](QProcess& p) {
            if (hung(p)) return;
            const std::string brief = rowsInBrief(csv());
            if (stage == Reading && readingsAtTheEnd(csv()) >= 2) {
                server.kill();
                stage = Killed;
            } else if (stage == Killed && brief == "R,link lost") {
                EXPECT_TRUE(server.start(config, served, why)) << why;
                stage = Back;
            } else if (stage == Back && brief == "R,link lost,link back,R" &&
                       readingsAtTheEnd(csv()) >= 2) {
                interrupt(p);
                stage = Pressed;
            }
        });
        EXPECT_EQ(stage, Pressed) << r.err << csv();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(rowsInBrief(csv()), "R,link lost,link back,R") << csv();
        EXPECT_EQ(count(r.err, "meterctl: link lost ("), 1) << r.err;
        EXPECT_EQ(count(r.err, "meterctl: link back after "), 1) << r.err;
    }
}

// Another meter takes the link after the gap (a counter where the DPM was):
// the capture is not resumed, and the counter hears identification and
// nothing else, not even the stop of an output it never started.
TEST_F(CaptureAcrossAGap, EndsWhenAnotherMeterIsBehindThePort) {
    startSim({"--address", "1"});
    MetersimProcess counter;
    bool swapped = false;
    const Outcome r = meterctl({"capture"}, [&](QProcess& p) {
        if (swapped || hung(p) || readingsAtTheEnd(csv()) < 2) return;
        sim.terminate();
        sim.waitForFinished(5000);
        std::string why;
        EXPECT_TRUE(counter.start(dir, {"--family", "3", "--address", "1"}, why)) << why;
        swapped = true;
    });
    ASSERT_TRUE(swapped) << r.err;
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("meterctl: the meter on Com 2 is now a counter at address 1, not the DPM "
                         "at address 1: not resumed\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(rowsInBrief(csv()), "R,link lost,other meter") << csv();
    std::string heard;
    std::istringstream log(counter.log());
    for (std::string line; std::getline(log, line);)
        if (const std::size_t at = line.find(" <- "); at != std::string::npos)
            heard += line.substr(at + 1) + "\n"; // after the time stamp
    EXPECT_EQ(heard, "<- ***************0A1\n<- *0J132\n<- *1X16D\n<- *1G12D\n") << counter.log();
}

} // namespace
