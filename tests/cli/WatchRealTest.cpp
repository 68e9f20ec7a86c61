// Real time, end to end: meterctl watch against metersim on pseudo-terminals
// and a real MQTT broker started for the test on a free loopback port, read
// back by the broker's own subscriber. Short: a few seconds a case.

#include "TempFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

QCoreApplication& qapp() {
    static int argc = 1;
    static char name[] = "cli_watch_realtime";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Waits (real time, generously) until `done` holds; false when it never did.
bool eventually(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer limit(ms);
    while (!done()) {
        if (limit.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

struct Watch : ::testing::Test {
    TempFolder folder;
    const QString dir = QFile::decodeName(folder.path().c_str());
    std::vector<std::unique_ptr<QProcess>> sims;
    QProcess broker, sub, watch;
    int brokerPort = 0;
    QString mqttUrl;           // the broker watch is sent to
    std::string moreListeners; // further lines of the broker's configuration

    void SetUp() override {
        qapp();
        if (QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/bin"}).isEmpty() ||
            QStandardPaths::findExecutable("mosquitto_sub").isEmpty())
            GTEST_SKIP() << "mosquitto and mosquitto_sub are not installed "
                            "(scripts/packages.sh installs them)";
        brokerPort = freePort();
        mqttUrl = "mqtt://127.0.0.1:" + QString::number(brokerPort) + "/plant";
        folder.write("broker.conf", "listener " + std::to_string(brokerPort) +
                                        " 127.0.0.1\nallow_anonymous true\npersistence true\n"
                                        "persistence_location " +
                                        folder.path() + "/\n" + moreListeners);
        startBroker();
        // A lasting session (-c, QoS 1): what comes while the broker restarts waits for it.
        sub.setProgram("mosquitto_sub");
        sub.setArguments({"-h", "127.0.0.1", "-p", QString::number(brokerPort), "-t", "plant/#",
                          "-v", "-q", "1", "-c", "-i", "watch-test-sub"});
        sub.setStandardOutputFile(dir + "/sub.txt");
        sub.start();
        ASSERT_TRUE(sub.waitForStarted(5000));
        QDir().mkpath(dir + "/csv");
    }
    void TearDown() override {
        for (QProcess* p : {&watch, &sub, &broker})
            stop(*p);
        for (auto& s : sims)
            stop(*s);
    }
    static int freePort() {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }
    static void stop(QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(5000)) p.kill();
        p.waitForFinished(2000);
    }
    void startBroker() {
        broker.setProgram(QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/bin"}));
        broker.setArguments({"-c", dir + "/broker.conf"});
        broker.setProcessChannelMode(QProcess::MergedChannels);
        broker.start();
        ASSERT_TRUE(broker.waitForStarted(5000));
        ASSERT_TRUE(eventually([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(brokerPort));
            return s.waitForConnected(200);
        }));
    }
    // A metersim on ports/COMn with `args`, logging to simN.log.
    void startSim(int n, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(QStringLiteral(METERSIM_PATH));
        p->setArguments(QStringList{"--dir", dir, "--port", QString::number(n), "--log",
                                    dir + "/sim" + QString::number(n) + ".log"} +
                        args);
        p->start();
        ASSERT_TRUE(p->waitForStarted(5000));
        const QString link = dir + "/ports/COM" + QString::number(n);
        ASSERT_TRUE(eventually([&] { return QFileInfo(link).isSymLink(); }));
        sims.push_back(std::move(p));
    }
    void startWatch(const std::string& inventory, const QStringList& more = {}) {
        folder.write("plant.yaml", inventory);
        watch.setProgram(QStringLiteral(METERCTL_PATH));
        watch.setArguments(QStringList{"watch", dir + "/plant.yaml", "--ports", dir + "/ports",
                                       "--mqtt", mqttUrl, "--csv", dir + "/csv"} +
                           more);
        watch.setStandardErrorFile(dir + "/watch.log");
        watch.start();
        ASSERT_TRUE(watch.waitForStarted(5000));
    }
    // SIGTERM, and the exit code.
    int endWatch() {
        ::kill(static_cast<pid_t>(watch.processId()), SIGTERM);
        EXPECT_TRUE(watch.waitForFinished(20000));
        return watch.exitStatus() == QProcess::NormalExit ? watch.exitCode() : -1;
    }
    std::string log() const { return folder.read("watch.log"); }
    std::string simLog(int n) const { return folder.read("sim" + std::to_string(n) + ".log"); }
    // What the subscriber heard: "topic payload" lines.
    std::vector<std::string> heard() const { return linesOf(folder.read("sub.txt")); }
    std::vector<std::string> heardOn(const std::string& topic) const {
        std::vector<std::string> out;
        for (const std::string& l : heard())
            if (l.rfind(topic + " ", 0) == 0) out.push_back(l.substr(topic.size() + 1));
        return out;
    }
    std::size_t count(const std::string& topic) const { return heardOn(topic).size(); }
};

TEST_F(Watch, StreamingAndPolledMetersReachTheBrokerAndEndCleanly) {
    startSim(2, {"--address", "1"});
    startSim(3, {"--address", "2", "--family", "2"});
    startSim(4, {"--bus", "rs485", "--address", "1", "--meter", "--address", "2", "--meter",
                 "--family", "3", "--address", "3"});
    startWatch(R"(defaults: {baud: 9600}
meters:
  - {name: line-a, port: 2, address: 1}
  - {name: line-b, port: 3, address: 2, unit: kg}
  - {name: bus-1, port: 4, bus: rs485, address: 1, read: poll 1, scale: 0.1}
  - {name: bus-2, port: 4, bus: rs485, address: 2, read: poll 1}
  - {name: bus-3, port: 4, bus: rs485, address: 3, read: poll 1}
)");
    ASSERT_TRUE(eventually([&] {
        for (const char* m : {"line-a", "line-b", "bus-1", "bus-2", "bus-3"})
            if (count(std::string("plant/") + m + "/reading") < 2) return false;
        return true;
    })) << log();
    EXPECT_EQ(endWatch(), 0) << log();

    EXPECT_EQ(heardOn("plant/line-a/identity").front(),
              R"({"family":"DPM","version":"40","address":1,"port":"2"})");
    EXPECT_EQ(heardOn("plant/bus-3/identity").front(),
              R"({"family":"Counter","version":"50","address":3,"port":"4"})");
    // The readings: the time, the reading as sent, its value (scaled), the unit.
    const std::map<std::string, std::string> tails = {
        {"line-a", R"(","reading":"+00012.3","value":12.3})"},
        {"line-b", R"(","reading":"+00012.3","value":12.3,"unit":"kg"})"},
        {"bus-1", R"(","reading":"+00012.3","value":1.23})"},
        {"bus-3", R"(","reading":"+0000012","value":12})"},
    };
    for (const auto& [meter, tail] : tails) {
        const std::string r = heardOn("plant/" + meter + "/reading").front();
        EXPECT_EQ(r.rfind("{\"time\":\"20", 0), 0u) << r;
        EXPECT_EQ(r.substr(r.size() - tail.size()), tail) << meter << ": " << r;
    }
    for (const char* m : {"line-a", "line-b", "bus-1", "bus-2", "bus-3"}) {
        const auto statuses = heardOn(std::string("plant/") + m + "/status");
        ASSERT_GE(statuses.size(), 2u) << m;
        EXPECT_EQ(statuses.front(), "online") << m;
        EXPECT_EQ(statuses.back(), "offline") << m;
    }
    EXPECT_FALSE(heardOn("plant/watch/meterctl-watch-" + QSysInfo::machineHostName().toStdString() +
                         "-plant/status")
                     .empty())
        << folder.read("sub.txt");
    // The streaming meters were stopped; the bus was polled at each address.
    EXPECT_NE(simLog(2).find("<- *1A1"), std::string::npos) << simLog(2);
    EXPECT_NE(simLog(3).find("<- *2A1"), std::string::npos) << simLog(3);
    for (const char* poll : {"<- *1B1", "<- *2B1", "<- *3B1"})
        EXPECT_NE(simLog(4).find(poll), std::string::npos) << poll;
    EXPECT_EQ(simLog(4).find("A0"), std::string::npos) << "a polled bus streams nothing";
}

TEST_F(Watch, ReadingsWaitForABrokerThatCameBackAndTheDroppedAreCounted) {
    startSim(2, {"--address", "1"});
    startWatch("meters:\n  - {name: m, port: 2, baud: 9600, address: 1}\n", {"--queue", "5"});
    ASSERT_TRUE(eventually([&] { return count("plant/m/reading") >= 3; })) << log();
    stop(broker);
    ASSERT_TRUE(eventually([&] { return log().find("broker away") != std::string::npos; }))
        << log();
    QThread::msleep(2000); // readings pile up meanwhile: more than the queue keeps
    startBroker();
    ASSERT_TRUE(eventually([&] { return !heardOn("plant/watch/dropped").empty(); })) << log();
    EXPECT_EQ(endWatch(), 0) << log();
    ASSERT_TRUE(eventually([&] { return count("plant/m/status") >= 2; }));

    // Every reading the meter sent is in the CSV file; the broker had each
    // one at least once, but for those dropped from the full queue.
    std::set<std::string> times; // a reading heard twice (QoS 1) counts once
    for (const std::string& r : heardOn("plant/m/reading"))
        times.insert(r.substr(9, 29));
    std::size_t rows = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("csv")))
        for (const std::string& l : linesOf(folder.read("csv/" + entry.path().filename().string())))
            if (l.find(",+") != std::string::npos) ++rows;
    const long dropped = std::stol(heardOn("plant/watch/dropped").back());
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(times.size() + std::size_t(dropped), rows) << log();
    EXPECT_NE(log().find("queue full (5 readings)"), std::string::npos) << log();
}

TEST_F(Watch, AVanishingAdapterGoesReconnectingThenOnline) {
    startSim(2, {"--address", "1", "--fault", "vanish-every:2:1"});
    startWatch("meters:\n  - {name: m, port: 2, baud: 9600, address: 1}\n");
    ASSERT_TRUE(eventually([&] {
        const auto s = heardOn("plant/m/status");
        for (std::size_t i = 0; i + 2 < s.size(); ++i)
            if (s[i] == "online" && s[i + 1] == "reconnecting" && s[i + 2] == "online") return true;
        return false;
    })) << log();
    EXPECT_EQ(endWatch(), 0) << log();
    EXPECT_NE(log().find("m: link lost ("), std::string::npos) << log();
    EXPECT_NE(
        folder
            .read(
                "csv/" +
                std::filesystem::directory_iterator(folder.file("csv"))->path().filename().string())
            .find(",link lost"),
        std::string::npos);
}

TEST_F(Watch, AMalformedInventoryIsRefusedBeforeAnyPortOpens) {
    startSim(2, {"--address", "1"});
    startWatch("meters:\n  - {name: good, port: 2, address: 1}\n  - {name: bad, port: 2, "
               "bus: rs422}\n");
    ASSERT_TRUE(watch.waitForFinished(10000));
    EXPECT_EQ(watch.exitCode(), 2);
    EXPECT_NE(log().find("plant.yaml line 3: meter \"bad\": bus: \"rs422\" is not one of rs232, "
                         "rs485, rs485-half"),
              std::string::npos)
        << log();
    EXPECT_EQ(simLog(2).find("<-"), std::string::npos) << simLog(2);
}

// The broker also listens with TLS on a port of its own, with a certificate
// for 127.0.0.1 signed by a CA made for the test; another CA, made alike,
// vouches for nothing the broker shows. The keys stay in the test's folder,
// readable by its owner alone (the broker keeps that user to read them).
struct WatchOverTls : Watch {
    int tlsPort = 0;
    QProcess tlsSub;

    void SetUp() override {
        if (QStandardPaths::findExecutable("openssl").isEmpty())
            GTEST_SKIP() << "openssl is not installed (scripts/packages.sh installs it)";
        ASSERT_TRUE(makeCa("ca") && makeCa("other-ca") && makeServerCertificate());
        tlsPort = freePort();
        // As root, the broker would read its key as another user: it stays root.
        moreListeners = std::string(::geteuid() == 0 ? "user root\n" : "") + "listener " +
                        std::to_string(tlsPort) + " 127.0.0.1\ncafile " + folder.file("ca.pem") +
                        "\ncertfile " + folder.file("server.pem") + "\nkeyfile " +
                        folder.file("server.key") + "\n";
        Watch::SetUp();
        mqttUrl = "mqtts://127.0.0.1:" + QString::number(tlsPort) + "/plant";
    }
    void TearDown() override {
        stop(tlsSub);
        Watch::TearDown();
    }
    bool openssl(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("openssl", args);
        const bool done = p.waitForFinished(20000);
        EXPECT_TRUE(done && p.exitCode() == 0) << args.join(' ').toStdString() << "\n"
                                               << p.readAll().toStdString();
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static QStringList newKey(const QString& name) {
        return {"-newkey", "ec",      "-pkeyopt",   "ec_paramgen_curve:prime256v1",
                "-noenc",  "-keyout", name + ".key"};
    }
    bool makeCa(const QString& name) {
        return openssl(QStringList{"req", "-x509"} + newKey(name) +
                       QStringList{"-out", name + ".pem", "-days", "1", "-subj", "/CN=" + name});
    }
    bool makeServerCertificate() {
        folder.write("server.ext", "subjectAltName=IP:127.0.0.1\n");
        return openssl(QStringList{"req"} + newKey("server") +
                       QStringList{"-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
               openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-days", "1", "-extfile", "server.ext", "-out",
                        "server.pem"});
    }
    // A subscriber over TLS, trusting the test's CA, into tls-sub.txt.
    void startTlsSubscriber() {
        tlsSub.setProgram("mosquitto_sub");
        tlsSub.setArguments({"-h", "127.0.0.1", "-p", QString::number(tlsPort), "--cafile",
                             dir + "/ca.pem", "-t", "plant/#", "-v", "-q", "1"});
        tlsSub.setStandardOutputFile(dir + "/tls-sub.txt");
        tlsSub.setStandardErrorFile(dir + "/tls-sub.err");
        tlsSub.start();
        ASSERT_TRUE(tlsSub.waitForStarted(5000));
    }
    std::size_t heardOverTls(const std::string& line) const {
        std::size_t n = 0;
        for (const std::string& l : linesOf(folder.read("tls-sub.txt")))
            n += l.rfind(line, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(WatchOverTls, ReadingsReachABrokerTheCaVouchesFor) {
    startTlsSubscriber();
    startSim(2, {"--address", "1"});
    startWatch("meters:\n  - {name: m, port: 2, baud: 9600, address: 1}\n",
               {"--mqtt-ca", dir + "/ca.pem"});
    ASSERT_TRUE(eventually([&] { return heardOverTls("plant/m/reading {") >= 2; }))
        << log() << folder.read("tls-sub.err");
    EXPECT_GE(heardOverTls("plant/m/status online"), 1u);
    EXPECT_EQ(endWatch(), 0) << log();
    EXPECT_EQ(log().find("broker away"), std::string::npos) << log();
}

// A broker whose certificate the CA given does not vouch for is not talked
// to at all: the watch ends at its start, and nothing went out in the clear.
TEST_F(WatchOverTls, ABrokerTheCaDoesNotVouchForEndsTheStart) {
    startSim(2, {"--address", "1"});
    startWatch("meters:\n  - {name: m, port: 2, baud: 9600, address: 1}\n",
               {"--mqtt-ca", dir + "/other-ca.pem"});
    ASSERT_TRUE(watch.waitForFinished(15000)) << log();
    EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch.exitCode(), 3) << log();
    const std::string words = "cannot connect to the broker (the TLS handshake with 127.0.0.1 "
                              "failed: its certificate is not signed by the CA in " +
                              folder.file("other-ca.pem") +
                              " or not made out to 127.0.0.1, or the port speaks no TLS)";
    EXPECT_NE(log().find(words), std::string::npos) << log();
    EXPECT_TRUE(heard().empty()) << folder.read("sub.txt");
}

} // namespace
