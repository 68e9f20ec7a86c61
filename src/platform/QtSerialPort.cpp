/*
 * Passes every SerialPort call to one line, chosen again at each open(): the local device line, or
 * a network line made the first time one is needed. Both lines forward data and faults to this
 * port's own listeners, so subscribers stay attached when the line changes. RTS and DTR are kept
 * here and set again on whichever line open() picks.
 */
#include "platform/QtSerialPort.h"

#include "platform/LocalSerialPort.h"
#include "platform/NetworkSerialPort.h"

namespace platform {

// The port is pinned before any open(), so even the first open() resolves the argument and ignores
// the number.
std::unique_ptr<QtSerialPort> makePortFor(const std::string& argument,
                                          const std::string& portsFolder) {
    auto port = std::make_unique<QtSerialPort>(portsFolder);
    port->pinTo(argument);
    return port;
}

QtSerialPort::QtSerialPort(std::string portsFolder)
    : portsFolder_(std::move(portsFolder)), local_(std::make_unique<LocalSerialPort>()),
      line_(local_.get()) {
    // line_ starts on the local line, so it is listened to from the start; the network line is
    // listened to when it is made.
    listenTo(*local_);
}

QtSerialPort::~QtSerialPort() = default;

void QtSerialPort::listenTo(SerialPort& line) {
    line.onDataReady([this] { notifyDataReady(); });
    line.setFaultHandler([this](const std::string& why) { reportFault(why); });
}

std::string QtSerialPort::portName(int portNumber) const {
    // A port named on the command line by its device keeps that name.
    if (!pinned_.empty()) {
        // When portNumberIn finds a number in the pinned argument, that number replaces the
        // caller's; otherwise the argument itself is the name.
        const auto number = portNumberIn(pinned_);
        if (!number) return pinned_;
        portNumber = *number;
    }
    return "Com " + std::to_string(portNumber);
}

PortTarget QtSerialPort::targetFor(int portNumber) const {
    if (!pinned_.empty()) return portTargetForArgument(pinned_, portsFolder_);
    return portTargetFor(portNumber, portsFolder_);
}

std::string QtSerialPort::deviceFor(int portNumber) const {
    return targetFor(portNumber).text;
}

std::string QtSerialPort::errorText() const {
    return error_.empty() ? line_->errorText() : error_;
}

bool QtSerialPort::open(int portNumber, const std::string& settings) {
    // The line in use is closed before another may be chosen; clearing error_ lets errorText()
    // fall back to the line's own text.
    line_->close();
    error_.clear();
    const PortTarget target = targetFor(portNumber);
    switch (target.kind) {
    case PortTarget::Kind::BadAddress:
        error_ = target.why;
        return false;
    case PortTarget::Kind::Network:
        if (!network_) {
            network_ = std::make_unique<NetworkSerialPort>();
            listenTo(*network_);
        }
        network_->setAddress(*target.address);
        line_ = network_.get();
        break;
    case PortTarget::Kind::Device:
        if (target.text.empty()) {
            error_ = "No device for port " + std::to_string(portNumber);
            return false;
        }
        local_->setDevice(target.text, portName(portNumber));
        line_ = local_.get();
        break;
    }
    // The modem lines as the program last set them, from the start.
    line_->setRts(rts_);
    line_->setDtr(dtr_);
    return line_->open(portNumber, settings);
}

void QtSerialPort::setRts(bool on) {
    // Kept even while closed, so the next open() applies it.
    rts_ = on;
    line_->setRts(on);
}

void QtSerialPort::setDtr(bool on) {
    dtr_ = on;
    line_->setDtr(on);
}

} // namespace platform
