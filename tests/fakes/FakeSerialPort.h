#pragma once

#include "platform/SerialPort.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class FakeClock;

// Something on the far end of a fake port: the simulated meter bridge, or a
// script. Times are FakeClock microseconds.
class FakePeer {
  public:
    virtual ~FakePeer() = default;
    // The program wrote `bytes` at `atUs`, with the port at `baud` and RTS as given.
    virtual void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) = 0;
    // Bytes the peer has put on the line up to `nowUs` that the host has not taken.
    virtual std::string toHost(std::int64_t nowUs) = 0;
    // When the next byte after `nowUs` will arrive, if any is due.
    virtual std::optional<std::int64_t> nextToHostUs(std::int64_t nowUs) = 0;
};

// A serial port on fake time. Records every write with its time and RTS
// state, and delivers scripted bytes at scripted times (or asks a peer).
class FakeSerialPort : public platform::SerialPort {
  public:
    struct Write {
        std::int64_t atUs;
        std::string bytes;
        bool rts;
    };
    struct RtsChange {
        std::int64_t atUs;
        bool on;
    };

    explicit FakeSerialPort(FakeClock& clock) : clock_(clock) {}
    ~FakeSerialPort() override;

    // --- test controls
    // Bytes that arrive in the input buffer at `atUs`.
    void deliverAt(std::int64_t atUs, const std::string& bytes);
    void deliverAtMs(std::int64_t atMs, const std::string& bytes) { deliverAt(atMs * 1000, bytes); }
    void setPeer(FakePeer* peer) { peer_ = peer; }
    // Port numbers that fail to open (missing or busy).
    std::vector<int> missingPorts;
    // Any port fails to open when this is set.
    bool failAllOpens = false;
    // The device vanishes: the port closes itself and reports it once.
    void pullOut();
    // Written bytes leave the line one by one at the rate opened (10 bits
    // each), after this delay (a driver still busy with earlier output).
    std::int64_t outputLatencyUs = 0;
    // When the last byte written so far has left the line (its stop bit).
    std::int64_t lineFreeUs() const { return lineFreeUs_; }

    std::vector<Write> writes;
    std::vector<RtsChange> rtsChanges;
    std::vector<std::pair<int, std::string>> opens; // port number, settings, for each open
    bool rts() const { return rts_; }
    bool dtr() const { return dtr_; }
    int portNumber() const { return port_; }
    int baud() const { return baud_; }
    // Every byte written, run together.
    std::string written() const;

    // The earliest time data will be waiting, if any is due.
    std::optional<std::int64_t> nextArrivalUs();

    // --- platform::SerialPort
    bool open(int portNumber, const std::string& settings) override;
    void close() override;
    bool isOpen() const override { return open_; }
    void setRts(bool on) override;
    void setDtr(bool on) override { dtr_ = on; }
    void write(const std::string& bytes) override;
    std::string readAll() override;
    int bytesWaiting() override;
    int bytesToWrite() override;
    int baudRate() const override { return open_ ? baud_ : 0; }
    std::string deviceFor(int portNumber) const override {
        return "fake" + std::to_string(portNumber);
    }
    std::string errorText() const override { return error_; }
    // As a terminal's minimum count: data-ready is held back until this many
    // bytes wait (a closing port is reported regardless); lowered to what
    // already waits, it is reported at once.
    void setDataReadyThreshold(int bytes) override;
    int dataReadyThreshold() const { return threshold_; }
    // Data-ready notifications delivered so far.
    int notifications = 0;

  protected:
    void dataReadySubscribed() override { armArrival(); }

  private:
    void collect();
    // While someone listens for data, a clock callback stands at the next
    // arrival, so advancing fake time delivers data-ready notifications.
    void armArrival(std::int64_t notBeforeUs = 0);
    void onArrival();
    int arrivalTimer_ = 0;
    int threshold_ = 1;
    int heldTimer_ = 0; // reports what waits after the threshold came down

    FakeClock& clock_;
    FakePeer* peer_ = nullptr;
    std::deque<std::pair<std::int64_t, std::string>> script_;
    std::string input_;
    bool open_ = false;
    bool rts_ = false;
    bool dtr_ = false;
    int port_ = 0;
    int baud_ = 0;
    std::int64_t lineFreeUs_ = 0;
    std::string error_;
};
