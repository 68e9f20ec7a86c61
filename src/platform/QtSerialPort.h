#pragma once

#include "platform/PortTargets.h"
#include "platform/SerialPort.h"

#include <memory>
#include <string>

namespace platform {

class LocalSerialPort;
class NetworkSerialPort;

// The program's serial port. At each open() the port number (or the port
// named on a command line, see pinTo) is looked up in the port table
// (PortTargets.h), and the line it stands for is opened: a device of this
// machine (LocalSerialPort) or a network serial server (NetworkSerialPort).
// Everything else goes to that line until the next open().
class QtSerialPort : public SerialPort {
  public:
    // `portsFolder` is the folder searched for COMn links and address files
    // (normally the application folder's "ports").
    explicit QtSerialPort(std::string portsFolder);
    ~QtSerialPort() override;

    // From now on every open() opens what `argument` names (see
    // portTargetForArgument), whatever port number it is given.
    void pinTo(std::string argument) { pinned_ = std::move(argument); }

    bool open(int portNumber, const std::string& settings) override;
    void close() override { line_->close(); }
    bool isOpen() const override { return line_->isOpen(); }
    void setRts(bool on) override;
    void setDtr(bool on) override;
    void write(const std::string& bytes) override { line_->write(bytes); }
    std::string readAll() override { return line_->readAll(); }
    int bytesWaiting() override { return line_->bytesWaiting(); }
    int bytesToWrite() override { return line_->bytesToWrite(); }
    int baudRate() const override { return line_->baudRate(); }
    std::string deviceFor(int portNumber) const override;
    std::string errorText() const override;
    // A local line paces the wake-ups (see ReadPacer); a network one has
    // nothing to act on.
    void setDataReadyThreshold(int bytes) override { line_->setDataReadyThreshold(bytes); }
    void stopOpening() override { line_->stopOpening(); }

  private:
    PortTarget targetFor(int portNumber) const;
    // The port as the program names it to the operator: "Com 5", or the
    // device path given on the command line.
    std::string portName(int portNumber) const;
    // The line's data and its loss reach this port's own listeners.
    void listenTo(SerialPort& line);

    std::string portsFolder_;
    std::string pinned_;
    std::unique_ptr<LocalSerialPort> local_;
    std::unique_ptr<NetworkSerialPort> network_; // made at the first network open
    SerialPort* line_ = nullptr;                 // the line last opened (at first the local one)
    std::string error_;                          // why the last open() found no line to open
    bool rts_ = false;
    bool dtr_ = false;
};

// For a program that takes its port on the command line (meterctl's
// --port): `argument` is a port number as the program counts them ("5",
// through `portsFolder` as always), a device path ("/dev/ttyUSB0") or a
// network address ("rfc2217://192.0.2.10:4001", "tcp://192.0.2.10:4001").
// The port returned opens that at every open(), whatever number it is
// given; deviceFor() shows it; errorText() says why an open failed.
std::unique_ptr<QtSerialPort> makePortFor(const std::string& argument,
                                          const std::string& portsFolder);

} // namespace platform
