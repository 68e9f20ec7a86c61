#pragma once

#include "platform/NetworkAddress.h"
#include "platform/SerialPort.h"
#include "platform/Telnet.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTcpSocket>

#include <optional>

class QEventLoop;

namespace platform {

// A serial line behind a network serial server. rfc2217://: Telnet with the
// COM-PORT-OPTION, so the rate, 8 data bits, no parity, 1 stop bit and the
// RTS and DTR lines are set on the server as on a local port, and data
// bytes 255 are escaped both ways. tcp://: raw bytes to a server set to a
// fixed rate; the rate the program asks for goes nowhere.
//
// Each open() is one connection: connecting (name lookup included) and, for
// rfc2217, the server's agreement to the serial settings and its answer to
// the rate must come within kConnectLimitMs, while the event loop runs. The
// program only ever connects out. A connection that drops is a lost port:
// closed, the waits woken, the fault handler told once.
class NetworkSerialPort : public QObject, public SerialPort {
    Q_OBJECT
  public:
    static constexpr int kConnectLimitMs = 3000;

    explicit NetworkSerialPort(QObject* parent = nullptr);
    ~NetworkSerialPort() override;

    // Where open() connects, whatever port number it is given.
    void setAddress(const NetworkAddress& address) { address_ = address; }

    bool open(int portNumber, const std::string& settings) override;
    void close() override;
    bool isOpen() const override { return open_; }
    void setRts(bool on) override;
    void setDtr(bool on) override;
    void write(const std::string& bytes) override;
    std::string readAll() override;
    int bytesWaiting() override { return static_cast<int>(received_.size()); }
    int bytesToWrite() override;
    int baudRate() const override { return open_ ? baud_ : 0; }
    std::string deviceFor(int portNumber) const override;
    std::string errorText() const override { return error_; }
    // The server hands bytes over as they come off its line; the waits are
    // woken by the socket. The hint has nothing to act on here.
    void setDataReadyThreshold(int) override {}

    // An open() under way gives up now (the program is ending): its
    // connect and its wait for the server's answers end at once.
    void stopOpening() override;

    // The last line state and modem state the server notified (RFC 2217
    // NOTIFY-LINESTATE and NOTIFY-MODEMSTATE); nullopt before the first.
    std::optional<unsigned char> lineState() const { return lineState_; }
    std::optional<unsigned char> modemState() const { return modemState_; }

    // The most the socket takes in at once, and so the most read at one
    // turn of the event loop: a server that floods the connection (option
    // requests without end) is read a piece at a turn, the windows stay
    // live and the end of the connect limit is seen, and the rest waits in
    // the network, not in memory.
    static constexpr qint64 kMostReadAtOnce = 16 * 1024;

  private:
    static constexpr int kDrainMs = 1000;
    void drainOutput();
    bool telnet() const { return address_ && address_->kind == NetworkAddress::Kind::Rfc2217; }
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError e);
    void onDisconnected();
    void handle(const telnet::Event& e);
    // Runs the event loop until `done` or `deadline`; false on time-out or
    // when the attempt ended (openFailure_ says why).
    bool waitForOpen(const std::function<bool()>& done, const QDeadlineTimer& deadline);
    // "no answer within 3 s", or what ended the attempt.
    std::string whyNotOpen() const;
    void fail(const std::string& reason);
    void lost(const std::string& reason);
    void send(const std::string& wire);

    QTcpSocket socket_;
    std::optional<NetworkAddress> address_;
    telnet::Reader reader_;
    telnet::Options options_;
    std::string received_;
    std::string error_;
    bool open_ = false;
    bool rts_ = false;
    bool dtr_ = false;
    int baud_ = 0;
    std::optional<std::uint32_t> baudAnswer_;
    std::optional<unsigned char> lineState_;
    std::optional<unsigned char> modemState_;
    // While open() waits: the loop it waits in, and what ended the attempt.
    QEventLoop* opening_ = nullptr;
    std::string openFailure_;
};

} // namespace platform
