#include "NetworkServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <fstream>
#include <sstream>

namespace {

// True once something listens on 127.0.0.1:`port` (read from the kernel's
// table, so no connection is made to find out).
bool listening(int port) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly)) return false;
    // The table gives the local address as hex IP in kernel byte order, then the port as four
    // uppercase hex digits; port 4001 becomes "0100007F:0FA1".
    const QByteArray want =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 1 is the local address and field 3 the socket state, where 0A means LISTEN.
        if (fields.size() > 3 && fields[1] == want && fields[3] == "0A") return true;
    }
    return false;
}

} // namespace

int freeLocalPort() {
    QTcpServer probe;
    // Port 0 lets the kernel choose the port; 0 is returned when no listener could be made.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

bool MetersimProcess::start(const QString& folder, const QStringList& options, std::string& why) {
    log_ = folder + "/metersim.log";
    process_.start(QStringLiteral(METERSIM_PATH),
                   QStringList{"--dir", folder, "--port", "2", "--log", log_} + options);
    if (!process_.waitForStarted(5000)) {
        why = process_.errorString().toStdString();
        return false;
    }
    const QString link = folder + "/ports/COM2";
    QDeadlineTimer ready(10000);
    // metersim creates the COM2 link only once its pseudo-terminal is ready, so the link's
    // appearance is the readiness signal.
    while (!QFileInfo(link).isSymLink() && !ready.hasExpired())
        QThread::msleep(10);
    if (!QFileInfo(link).isSymLink()) {
        why = "metersim made no link: " + process_.readAllStandardError().toStdString();
        return false;
    }
    device_ = QFileInfo(link).symLinkTarget();
    return true;
}

void MetersimProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // If SIGTERM is not obeyed within 5 s, SIGKILL is sent.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::string MetersimProcess::log() const {
    std::ifstream in(log_.toStdString());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool Ser2netProcess::start(const QString& configFile, const std::vector<Port>& ports,
                           std::string& why) {
    {
        // The inner scope closes the stream, so the file is complete before ser2net reads it.
        std::ofstream yaml(configFile.toStdString());
        for (size_t i = 0; i < ports.size(); ++i) {
            const Port& p = ports[i];
            yaml << "connection: &port" << i << "\n"
                 << "  accepter: " << (p.telnet ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1,"
                 << p.port << "\n"
                 << "  connector: serialdev," << p.device.toStdString() << "," << p.baud
                 << "n81,local\n"
                 << "  options:\n"
                 << "    kickolduser: true\n";
        }
    }
    // Merging the channels lets the failure message include ser2net's error output.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("ser2net", {"-n", "-d", "-c", configFile});
    if (!process_.waitForStarted(5000)) {
        why = "ser2net did not start: " + process_.errorString().toStdString();
        return false;
    }
    // All ports share one 10 s deadline, and the wait ends early if ser2net exits.
    QDeadlineTimer ready(10000);
    for (const Port& p : ports) {
        while (!listening(p.port) && !ready.hasExpired() && process_.state() == QProcess::Running)
            QThread::msleep(10);
        if (!listening(p.port)) {
            why = "ser2net does not listen on " + std::to_string(p.port) + ": " +
                  process_.readAll().toStdString();
            return false;
        }
    }
    return true;
}

void Ser2netProcess::kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

void Ser2netProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) kill();
}

void writeAddressFile(const QString& folder, int comPort, const std::string& address) {
    // The ports folder is created if missing, and any existing file for that COM number is
    // overwritten.
    QDir().mkpath(folder + "/ports");
    std::ofstream(QString("%1/ports/COM%2").arg(folder).arg(comPort).toStdString())
        << address << "\n";
}
