#pragma once

#include "platform/SerialPort.h"

#include <QObject>
#include <QSerialPort>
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
    // On Linux the terminal's own minimum count: the event loop is not
    // woken for the bytes before it.
    void setDataReadyThreshold(int bytes) override;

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
    int threshold_ = 1;         // as the port was opened
    unsigned char openMin_ = 0; // the minimum count the port was opened with
#ifdef Q_OS_LINUX
    bool setTerminal(const termios& tio);
    termios openTio_{}; // the terminal's settings when the count was first raised
#endif
};

} // namespace platform
