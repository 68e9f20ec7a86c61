#pragma once

#include "platform/PortTargets.h"
#include "platform/QtClock.h"
#include "platform/SerialPort.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <termios.h>
#endif

namespace platform {

class NetworkSerialPort;

class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
  public:
    // `portsFolder` is the folder searched for COMn links (normally the
    // application folder's "ports").
    explicit QtSerialPort(std::string portsFolder, QObject* parent = nullptr);
    ~QtSerialPort() override;

    // From now on every open() opens what `argument` names (see
    // portTargetForArgument), whatever port number it is given.
    void pinTo(std::string argument) { pinned_ = std::move(argument); }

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
    // On Linux: while the line would be busy bringing that many bytes (or,
    // from an adapter that hands them over in blocks, until just after the
    // block that brings the last of them), the port is not watched at all:
    // a pseudo-terminal or a UART wakes a thread that watches it at every
    // byte, even when its minimum count is not reached, and being woken by
    // the terminal costs far more than by a timer. Then, if fewer came, the
    // terminal's own minimum count.
    void setDataReadyThreshold(int bytes) override;
    void stopOpening() override;

  protected:
    void timerEvent(QTimerEvent* e) override;

  private:
    PortTarget targetFor(int portNumber) const;
    // The port as the program names it to the operator: "Com 5", or the
    // device path given on the command line.
    std::string portName(int portNumber) const;
    void onError(QSerialPort::SerialPortError e);
    // What still waits in the driver's output queue, where the platform
    // can tell (0 elsewhere).
    int driverQueue();
    void applyModemLines();

    std::string portsFolder_;
    std::string pinned_;
    QSerialPort port_;
    std::string shownPath_; // the device as named (the port's own name is the resolved one)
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
    // The line hands its bytes over in blocks at a steady pace (a USB
    // adapter's latency timer), learned from the counts that came late.
    bool piecewise_ = false;
    unsigned late_ = 0; // the last four counts' timers: 1 where fewer had come
    void startMeasuringBlocks();
    // Called as the port reports data: measures the blocks' pace, and
    // takes the time of a block that came later than foreseen.
    void noteArrival();
    static constexpr int kMeasuredBlocks = 8;
    // Blocks closer than this are left to the terminal's count: a timer,
    // counted in milliseconds, cannot look between them.
    static constexpr std::int64_t kShortestBlockUs = 2'500;
    // How long after a foreseen block the timer looks.
    std::int64_t blockMarginUs() const;
    std::array<std::int64_t, kMeasuredBlocks> arrivals_{};
    int seen_ = 0;
    QtClock clock_;             // when blocks come and looks are due
    std::int64_t blockUs_ = 0;  // the pace; 0 while it is measured
    std::int64_t tickUs_ = 0;   // when a block came (seen, or as foreseen)
    std::int64_t targetUs_ = 0; // the block the timer looks after
    bool awaiting_ = false;     // the count came late: the terminal reports it
    bool phaseKnown_ = false;   // tickUs_ holds since the last read
    int looked_ = 0;            // bytes the terminal held at the last look
    int blockBytes() const;
    int terminalWaiting(); // bytes the terminal holds, not yet read
    void readOneBlockPastCount(int waiting);
    // Counts reported since the pace was last checked, and how many of them
    // came later than foreseen (most: the pace is measured again).
    int counts_ = 0;
    int lateCounts_ = 0;
#ifdef Q_OS_LINUX
    bool setTerminal(const termios& tio);
    termios openTio_{}; // the terminal's settings when the count was first raised
#endif
};

// For a program that takes its port on the command line (meterctl's
// --port): `argument` is a port number as the program counts them ("5", through
// `portsFolder` as always), a device path ("/dev/ttyUSB0") or a network
// address ("rfc2217://192.0.2.10:4001", "tcp://192.0.2.10:4001"). The port
// returned opens that at every open(), whatever number it is given;
// deviceFor() shows it; errorText() says why an open failed.
std::unique_ptr<QtSerialPort> makePortFor(const std::string& argument,
                                          const std::string& portsFolder);

} // namespace platform
