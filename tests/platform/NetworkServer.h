#pragma once

// For real-time tests of network ports: a running metersim on a
// pseudo-terminal and a ser2net process serving that pseudo-terminal on
// 127.0.0.1, both started and stopped by the test.

#include <QProcess>
#include <QString>

#include <string>
#include <vector>

// A TCP port on 127.0.0.1 that nothing listens on now.
int freeLocalPort();

// metersim linked as `folder`/ports/COM2, with extra options.
class MetersimProcess {
  public:
    ~MetersimProcess() { stop(); }
    // False with `why` set when it did not come up.
    bool start(const QString& folder, const QStringList& options, std::string& why);
    void stop();
    // The pseudo-terminal the link points at.
    QString device() const { return device_; }
    QString logPath() const { return log_; }
    std::string log() const;

  private:
    QProcess process_;
    QString device_;
    QString log_;
};

// ser2net in the foreground with a configuration of the test's own.
class Ser2netProcess {
  public:
    struct Port {
        bool telnet;    // rfc2217 on top of TCP; else raw TCP
        int port;       // the TCP port on 127.0.0.1
        QString device; // the serial device served
        int baud;       // the device's rate until a client sets one
    };
    ~Ser2netProcess() { stop(); }
    // Writes `configFile` and starts ser2net; waits until every port listens.
    bool start(const QString& configFile, const std::vector<Port>& ports, std::string& why);
    // SIGKILL: the connections drop as when a server is switched off.
    void kill();
    void stop();

  private:
    QProcess process_;
};

// "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT" in `folder`/ports/COMn.
void writeAddressFile(const QString& folder, int comPort, const std::string& address);
