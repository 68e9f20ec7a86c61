#pragma once

#include <functional>
#include <string>

namespace platform {

// One serial port addressed by number, as the rest of the program sees it.
// Texts are bytes: every value 0-255 passes unchanged in both directions.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens port `portNumber` with a settings text such as "9600,n,8,1".
    // Returns false (and leaves errorText() set) when the port is missing,
    // busy or cannot take the settings; the port is then closed.
    virtual bool open(int portNumber, const std::string& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Modem lines. On a device that cannot switch them (a pseudo-terminal)
    // these are harmless no-ops.
    virtual void setRts(bool on) = 0;
    virtual void setDtr(bool on) = 0;

    virtual void write(const std::string& bytes) = 0;
    virtual std::string readAll() = 0;
    virtual int bytesWaiting() = 0;
    virtual int bytesToWrite() = 0;

    // The device a port number stands for, as shown to the operator.
    virtual std::string deviceFor(int portNumber) const = 0;
    virtual std::string errorText() const = 0;

    // Called once when the device goes away under an open port (adapter
    // pulled out, far end of a pseudo-terminal closed); the port is closed
    // by then.
    void setFaultHandler(std::function<void(const std::string&)> handler) {
        faultHandler_ = std::move(handler);
    }

protected:
    void reportFault(const std::string& text) {
        if (faultHandler_) faultHandler_(text);
    }

private:
    std::function<void(const std::string&)> faultHandler_;
};

// Splits "9600,n,8,1" into its baud rate; 0 when the text has no rate.
int baudFromSettings(const std::string& settings);

} // namespace platform
