#pragma once

#include "platform/QtClock.h"
#include "platform/ReadPacer.h"
#include "platform/SerialPort.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>

#include <string>

#ifdef Q_OS_LINUX
#include <termios.h>
#endif

namespace platform {

// A serial device of this machine (a UART, a USB adapter, a
// pseudo-terminal) through QSerialPort: 8 data bits, no parity, one stop
// bit, no flow control. A reader that asks for a count of bytes is woken as
// ReadPacer decides.
class LocalSerialPort : public QObject, public SerialPort, private ReadPacer::Terminal {
    Q_OBJECT
  public:
    explicit LocalSerialPort(QObject* parent = nullptr);
    ~LocalSerialPort() override;

    // What open() opens, whatever port number it is given: `path`, and the
    // port as the operator knows it ("Com 5", or the path as given), for
    // the messages.
    void setDevice(std::string path, std::string shownName);

    bool open(int portNumber, const std::string& settings) override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    void setRts(bool on) override;
    void setDtr(bool on) override;
    void write(const std::string& bytes) override;
    std::string readAll() override;
    int bytesWaiting() override;
    int bytesToWrite() override;
    int baudRate() const override;
    std::string deviceFor(int) const override { return path_; }
    std::string errorText() const override { return error_; }
    void setDataReadyThreshold(int bytes) override;

  protected:
    void timerEvent(QTimerEvent* e) override;

  private:
    void onError(QSerialPort::SerialPortError e);
    void applyModemLines();
    // What still waits in the driver's output queue, where the platform
    // can tell (0 elsewhere).
    int driverQueue();

    // ReadPacer::Terminal: what the pacing acts on.
    int waiting() override;
    bool canHoldWatch() const override;
    void watch(bool on) override;
    void setMinimum(int bytes) override;
    bool lookIn(int ms) override;
    void stopLooking() override;
    void limitRead(int bytes) override;
    bool readNow() override;
    void findReadNotifier();

    QSerialPort port_;
    std::string path_;
    std::string shownName_;
    std::string error_;
    bool rts_ = false;
    bool dtr_ = false;
    QtClock clock_;
    ReadPacer pacer_{clock_, *this};
    QPointer<QSocketNotifier> readNotifier_; // the port's own, found at open
    int lookTimer_ = 0;                      // the port is not watched until it runs
    int minimum_ = 1;                        // the terminal's minimum count as set
    unsigned char openMin_ = 0;              // the minimum count the port was opened with
#ifdef Q_OS_LINUX
    bool setTerminal(const termios& tio);
    termios openTio_{}; // the terminal's settings when the count was first raised
#endif
};

} // namespace platform
