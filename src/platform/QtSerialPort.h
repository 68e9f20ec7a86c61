#pragma once

#include "platform/SerialPort.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>

#ifdef Q_OS_LINUX
#include <termios.h>
#endif

namespace platform {

// Port number to device: a link named COMn in `portsFolder` first, then the
// platform's own table (COMn on Windows; on Linux USB adapters first).
std::string devicePathFor(int portNumber, const std::string& portsFolder);

class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
  public:
    // `portsFolder` is the folder searched for COMn links (normally the
    // application folder's "ports").
    explicit QtSerialPort(std::string portsFolder, QObject* parent = nullptr);
    ~QtSerialPort() override;

    bool open(int portNumber, const std::string& settings) override;
    void close() override;
    bool isOpen() const override;
    void setRts(bool on) override;
    void setDtr(bool on) override;
    void write(const std::string& bytes) override;
    std::string readAll() override;
    int bytesWaiting() override;
    int bytesToWrite() override;
    int baudRate() const override;
    std::string deviceFor(int portNumber) const override;
    std::string errorText() const override { return error_; }
    // On Linux: while the line would be busy bringing that many bytes, the
    // port is not watched at all (a pseudo-terminal or a UART wakes a
    // thread that watches it at every byte, even when its minimum count
    // is not reached); then, if fewer came, the terminal's own minimum count.
    void setDataReadyThreshold(int bytes) override;

  protected:
    void timerEvent(QTimerEvent* e) override;

  private:
    void onError(QSerialPort::SerialPortError e);
    // What still waits in the driver's output queue, where the platform
    // can tell (0 elsewhere).
    int driverQueue();
    void applyModemLines();

    std::string portsFolder_;
    QSerialPort port_;
    std::string error_;
    bool rts_ = false;
    bool dtr_ = false;
    void watch(bool on);
    void setMinimum(int bytes);
    QPointer<QSocketNotifier> readNotifier_; // the port's own, found at open
    int holdTimer_ = 0;                      // the port is not watched until it runs
    int threshold_ = 1;                      // as the port was opened
    int minimum_ = 1;                        // the terminal's minimum count as set
    unsigned char openMin_ = 0;              // the minimum count the port was opened with
    // The line was seen handing its bytes over in pieces, so counts are left
    // to the terminal; after this many counts a timer looks again.
    static constexpr int kPiecewiseProbe = 64;
    bool piecewise_ = false;
    int probeIn_ = 0;
    unsigned late_ = 0; // the last four counts' timers: 1 where fewer had come
#ifdef Q_OS_LINUX
    bool setTerminal(const termios& tio);
    termios openTio_{}; // the terminal's settings when the count was first raised
#endif
};

} // namespace platform
