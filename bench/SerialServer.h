#pragma once

// ser2net serving a benchmark's metersim pseudo-terminal on 127.0.0.1, and
// a ports/COMn file holding its address, so the program reads the meter
// through a network serial server. Runs detached with its output to a file,
// as the meter does, so no pipe wakes the program's event loop.

#include "BenchFigures.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace bench {

class SerialServer {
  public:
    // Serves the device that `portsFolder`/COM`fromPort` links to, as rfc2217
    // (`telnet`) or raw TCP at `baud`, and writes `portsFolder`/COM`asPort`.
    bool start(const std::string& portsFolder, int fromPort, int asPort, bool telnet, int baud) {
        const QString folder = QString::fromStdString(portsFolder);
        const QString device =
            QFileInfo(folder + "/COM" + QString::number(fromPort)).symLinkTarget();
        if (device.isEmpty()) {
            std::fprintf(stderr, "no pseudo-terminal to serve\n");
            return false;
        }
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
        port_ = probe.serverPort();
        probe.close();
        const QString config = folder + "/../ser2net.yaml";
        std::ofstream(config.toStdString())
            << "connection: &bench\n"
            << "  accepter: " << (telnet ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1," << port_
            << "\n"
            << "  connector: serialdev," << device.toStdString() << "," << baud << "n81,local\n";
        QProcess server;
        server.setProgram("ser2net");
        server.setArguments({"-n", "-d", "-c", config});
        server.setStandardOutputFile(folder + "/../ser2net.out");
        server.setStandardErrorFile(folder + "/../ser2net.out", QIODevice::Append);
        if (!server.startDetached(&pid_)) {
            std::fprintf(stderr, "ser2net did not start (is it installed?)\n");
            return false;
        }
        for (int i = 0; i < 50 && !listening(); ++i)
            runFor(100);
        if (!listening()) {
            std::fprintf(stderr, "ser2net does not listen on %d\n", port_);
            return false;
        }
        address_ =
            std::string(telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port_);
        std::ofstream((folder + "/COM" + QString::number(asPort)).toStdString())
            << address_ << "\n";
        return true;
    }

    const std::string& address() const { return address_; }
    // CPU seconds the server has used so far (0 when it cannot tell).
    double cpuSeconds() const {
        QFile stat(QString("/proc/%1/stat").arg(pid_));
        if (!stat.open(QIODevice::ReadOnly)) return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13) return 0;
        return (f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

    ~SerialServer() {
        if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGTERM);
    }

  private:
    bool listening() const {
        QFile table("/proc/net/tcp");
        if (!table.open(QIODevice::ReadOnly)) return false;
        const QByteArray want =
            "0100007F:" + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 3 && f[1] == want && f[3] == "0A") return true;
        }
        return false;
    }

    qint64 pid_ = 0;
    int port_ = 0;
    std::string address_;
};

} // namespace bench
