#pragma once

#include "platform/NetworkAddress.h"
#include "platform/SerialPort.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <termios.h>
#endif

namespace platform {

// Port number to device: a link named COMn in `portsFolder` first, then the
// platform's own table (COMn on Windows; on Linux USB adapters first).
std::string devicePathFor(int portNumber, const std::string& portsFolder);

// What a port number stands for. A `ports/COMn` that is a small text file
// holding one address (rfc2217://HOST:PORT or tcp://HOST:PORT) is a network
// serial server; a link (or no entry) is a device as devicePathFor() says.
struct PortTarget {
    enum class Kind { Device, Network, BadAddress };
    Kind kind = Kind::Device;
    std::string text;                      // the device path, the address as written, or the file
    std::optional<NetworkAddress> address; // Kind::Network
    std::string why;                       // Kind::BadAddress: what is wrong
};
PortTarget portTargetFor(int portNumber, const std::string& portsFolder);
// The same for a port named on a command line: a number ("5", as above), a
// device path, or an address.
PortTarget portTargetForSpec(const std::string& spec, const std::string& portsFolder);

class NetworkSerialPort;

class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
  public:
    // `portsFolder` is the folder searched for COMn links (normally the
    // application folder's "ports").
    explicit QtSerialPort(std::string portsFolder, QObject* parent = nullptr);
    ~QtSerialPort() override;

    // From now on every open() opens what `spec` names (see
    // portTargetForSpec), whatever port number it is given.
    void pinTo(std::string spec) { pinned_ = std::move(spec); }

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
    // A network port: no effect (see NetworkSerialPort).
    // On Linux: while the line would be busy bringing that many bytes, the
    // port is not watched at all (a pseudo-terminal or a UART wakes a
    // thread that watches it at every byte, even when its minimum count
    // is not reached); then, if fewer came, the terminal's own minimum count.
    void setDataReadyThreshold(int bytes) override;

  protected:
    void timerEvent(QTimerEvent* e) override;

  private:
    PortTarget targetFor(int portNumber) const;
    void onError(QSerialPort::SerialPortError e);
    // What still waits in the driver's output queue, where the platform
    // can tell (0 elsewhere).
    int driverQueue();
    void applyModemLines();

    std::string portsFolder_;
    std::string pinned_;
    QSerialPort port_;
    // The port in use is a network one (since the last open()).
    std::unique_ptr<NetworkSerialPort> net_;
    bool onNet_ = false;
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

// For a program that takes its port on the command line (meterctl's
// --port): `spec` is a port number as the program counts them ("5", through
// `portsFolder` as always), a device path ("/dev/ttyUSB0") or a network
// address ("rfc2217://192.0.2.10:4001", "tcp://192.0.2.10:4001"). The port
// returned opens that at every open(), whatever number it is given;
// deviceFor() shows it; errorText() says why an open failed.
std::unique_ptr<QtSerialPort> makePortFor(const std::string& spec, const std::string& portsFolder);

} // namespace platform
