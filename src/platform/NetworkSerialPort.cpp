/*
 * Carries a serial line over TCP to a network serial server, either as raw bytes or as Telnet with
 * RFC 2217 serial settings. open() clears all per-connection state, connects, and for Telnet
 * negotiates the COM port option and waits for the server to confirm the rate, all under one
 * deadline. Each wait runs a nested event loop that the socket's signal handlers end early through
 * opening_. Incoming bytes pass through the Telnet reader, which answers option events and records
 * the rate, line and modem state; the data waits in received_ until readAll() takes it. Once the
 * port is open, a socket error or disconnect closes it through lost().
 */
#include "platform/NetworkSerialPort.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

// Why a connection could not be made or was lost, in the operator's words.
std::string reasonFor(QAbstractSocket::SocketError e, const QString& text) {
    // A NetworkError whose text mentions an unreachable host or no route is read as a routing
    // problem; any other error keeps the socket's own text.
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return "connection refused";
    case QAbstractSocket::HostNotFoundError:
        return "name not found";
    case QAbstractSocket::RemoteHostClosedError:
        return "the server closed the connection";
    case QAbstractSocket::SocketTimeoutError:
        return "no answer";
    case QAbstractSocket::NetworkError:
        if (text.contains("unreachable", Qt::CaseInsensitive) ||
            text.contains("no route", Qt::CaseInsensitive))
            return "no route (" + text.toStdString() + ")";
        return text.toStdString();
    default:
        return text.toStdString();
    }
}

} // namespace

NetworkSerialPort::NetworkSerialPort(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkSerialPort::onReadyRead);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkSerialPort::onSocketError);
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkSerialPort::onDisconnected);
    // While open() waits, a finished connect ends the nested wait at once rather than at the
    // deadline.
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        if (opening_) opening_->quit();
    });
}

NetworkSerialPort::~NetworkSerialPort() {
    // Nothing the socket says while it goes may reach this half-gone object.
    QObject::disconnect(&socket_, nullptr, this, nullptr);
    // Only a port that finished opening has bytes owed to the meter; abort() then drops the socket
    // at once.
    if (open_) drainOutput();
    open_ = false;
    socket_.abort();
}

void NetworkSerialPort::drainOutput() {
    // What is owed to the meter (the stop command, a word put back) is on
    // its way before the connection goes: the socket's own buffer would be
    // thrown away by abort(). Bounded, so a server that takes nothing more
    // cannot hold the program.
    socket_.flush();
    if (socket_.bytesToWrite() > 0) socket_.waitForBytesWritten(kDrainMs);
}

std::string NetworkSerialPort::deviceFor(int) const {
    return address_ ? address_->text() : std::string{};
}

bool NetworkSerialPort::waitForOpen(const std::function<bool()>& done,
                                    const QDeadlineTimer& deadline) {
    // Each pass runs a local event loop until the remaining time ends or a handler quits it
    // through opening_, then checks done() again; once done() holds it returns true, even past the
    // deadline.
    while (!done()) {
        if (!openFailure_.empty() || deadline.hasExpired()) return false;
        QEventLoop loop;
        // The max with 1 keeps the single-shot interval positive, even when remainingTime() is 0
        // or -1.
        QTimer::singleShot(int(std::max<qint64>(1, deadline.remainingTime())), Qt::PreciseTimer,
                           &loop, &QEventLoop::quit);
        opening_ = &loop;
        const int result = loop.exec();
        opening_ = nullptr;
        if (result == -1 && openFailure_.empty()) {
            // The application has begun to quit: no event loop runs any more.
            openFailure_ = "the program is ending";
            return false;
        }
    }
    return true;
}

std::string NetworkSerialPort::whyNotOpen() const {
    if (!openFailure_.empty()) return openFailure_;
    // No failure was recorded, so the deadline ran out; a limit of 10000 ms reads "no answer
    // within 10 s".
    return "no answer within " + std::to_string(kConnectLimitMs / 1000) + " s";
}

// The reason is set before quitting, so waitForOpen() returns false instead of going round again.
void NetworkSerialPort::stopOpening() {
    if (!opening_) return;
    if (openFailure_.empty()) openFailure_ = "the program is ending";
    opening_->quit();
}

void NetworkSerialPort::fail(const std::string& reason) {
    error_ = reason;
    // Detached around abort() so that its disconnected signal does not reach onDisconnected(),
    // which would put its own text into openFailure_; it is attached again for the next
    // connection.
    QObject::disconnect(&socket_, &QTcpSocket::disconnected, this, nullptr);
    socket_.abort();
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkSerialPort::onDisconnected);
}

bool NetworkSerialPort::open(int, const std::string& settings) {
    // Everything from an earlier connection is cleared, so the Telnet reader, the negotiation and
    // the server's answers start afresh.
    close();
    error_.clear();
    received_.clear();
    reader_.reset();
    options_ = telnet::Options{};
    baudAnswer_.reset();
    lineState_.reset();
    modemState_.reset();
    openFailure_.clear();
    if (!address_) {
        error_ = "no network address for this port";
        return false;
    }
    const int asked = baudFromSettings(settings);
    baud_ = asked > 0 ? asked : 9600;
    const std::string where = address_->hostAndPort();

    // One limit for the whole attempt: the connect and every answer the
    // server owes.
    const QDeadlineTimer deadline(kConnectLimitMs, Qt::PreciseTimer);
    socket_.setReadBufferSize(kMostReadAtOnce);
    socket_.connectToHost(QString::fromStdString(address_->host), address_->port);
    if (!waitForOpen([this] { return socket_.state() == QAbstractSocket::ConnectedState; },
                     deadline)) {
        fail("cannot connect to " + where + ": " + whyNotOpen());
        return false;
    }
    // Commands are a few bytes each: out at once, not gathered.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (telnet()) {
        // The wait ends once the server has said yes or no to the COM port option; an empty
        // optional means no answer yet.
        send(options_.offer());
        if (!waitForOpen([this] { return options_.comPortAgreed().has_value(); }, deadline)) {
            fail(where + " did not agree to serial settings (RFC 2217): " + whyNotOpen());
            return false;
        }
        if (!*options_.comPortAgreed()) {
            fail(where +
                 " does not take serial settings (RFC 2217); for a server at a fixed rate "
                 "use tcp://" +
                 where);
            return false;
        }
        // The line is set to 8 data bits, no parity, one stop bit and no flow control; DTR and RTS
        // take the levels last given to setDtr() and setRts(), so levels chosen before open() take
        // effect here.
        send(telnet::setBaudRate(std::uint32_t(baud_)) + telnet::setDataSize(8) +
             telnet::setParity(telnet::ParityNone) + telnet::setStopSize(telnet::StopBitsOne) +
             telnet::setControl(telnet::ControlNoFlow) +
             telnet::setControl(dtr_ ? telnet::ControlDtrOn : telnet::ControlDtrOff) +
             telnet::setControl(rts_ ? telnet::ControlRtsOn : telnet::ControlRtsOff));
        // The rate is in force on the server's line once it has answered:
        // nothing is sent before.
        if (!waitForOpen([this] { return baudAnswer_.has_value(); }, deadline)) {
            fail(where + " did not confirm the rate " + std::to_string(baud_) + ": " +
                 whyNotOpen());
            return false;
        }
    }
    // open_ turns true only here; before this, socket errors and disconnects fill openFailure_
    // instead of going to lost().
    open_ = true;
    return true;
}

void NetworkSerialPort::close() {
    const bool wasOpen = open_;
    open_ = false;
    // A socket that never connected has nothing to drain or end.
    if (socket_.state() == QAbstractSocket::UnconnectedState) return;
    if (wasOpen) drainOutput();
    // Detached so that the disconnect this close causes does not reach onDisconnected().
    QObject::disconnect(&socket_, &QTcpSocket::disconnected, this, nullptr);
    socket_.disconnectFromHost();
    // disconnectFromHost() may leave the socket closing while bytes remain; abort() ends it, so
    // the next open() starts from an unconnected socket.
    if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.abort();
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkSerialPort::onDisconnected);
}

void NetworkSerialPort::send(const std::string& wire) {
    socket_.write(wire.data(), static_cast<qint64>(wire.size()));
    socket_.flush(); // to the network now, not at the next event
}

void NetworkSerialPort::setRts(bool on) {
    rts_ = on;
    // A server that switches an RS-485 driver itself may ignore it; it is
    // sent all the same, as a local port would switch the line.
    if (open_ && telnet())
        send(telnet::setControl(on ? telnet::ControlRtsOn : telnet::ControlRtsOff));
}

void NetworkSerialPort::setDtr(bool on) {
    dtr_ = on;
    if (open_ && telnet())
        send(telnet::setControl(on ? telnet::ControlDtrOn : telnet::ControlDtrOff));
}

void NetworkSerialPort::write(const std::string& bytes) {
    if (!open_) return;
    send(telnet() ? telnet::escape(bytes) : bytes);
}

std::string NetworkSerialPort::readAll() {
    if (!open_) return {};
    std::string out;
    // The swap hands over all received bytes and leaves received_ empty in one step.
    out.swap(received_);
    return out;
}

int NetworkSerialPort::bytesToWrite() {
    if (!open_) return 0;
    socket_.flush();
    // Only the socket's own buffer is counted; bytes already on the network are not seen here.
    return static_cast<int>(socket_.bytesToWrite());
}

// This runs while opening as well, where the Telnet events drive the negotiation; data received
// then is kept but not announced.
void NetworkSerialPort::onReadyRead() {
    const QByteArray bytes = socket_.readAll();
    const std::string chunk(bytes.constData(), static_cast<size_t>(bytes.size()));
    std::string data;
    if (telnet()) {
        telnet::Fed fed = reader_.feed(chunk);
        for (const telnet::Event& e : fed.events)
            handle(e);
        data = std::move(fed.data);
    } else {
        data = chunk;
    }
    if (!data.empty()) {
        received_ += data;
        if (open_) notifyDataReady();
    }
    // Wakes a waiting open() so it can check its condition after the events just handled.
    if (opening_) opening_->quit();
}

void NetworkSerialPort::handle(const telnet::Event& e) {
    const std::string answer = options_.answer(e);
    if (!answer.empty()) send(answer);
    // Only COM port subnegotiations with at least a command byte and a value byte carry state; any
    // other event stops after its answer.
    if (e.kind != telnet::Event::Kind::Subnegotiation || e.option != telnet::OptComPort ||
        e.payload.size() < 2)
        return;
    if (const auto baud = telnet::baudRateAnswer(e)) baudAnswer_ = *baud;
    const auto command = static_cast<unsigned char>(e.payload[0]);
    const auto value = static_cast<unsigned char>(e.payload[1]);
    // Server notifications carry ServerOffset plus the command code; the byte after it is the
    // state kept.
    if (command == telnet::ServerOffset + telnet::NotifyLineState) lineState_ = value;
    if (command == telnet::ServerOffset + telnet::NotifyModemState) modemState_ = value;
}

void NetworkSerialPort::onSocketError(QAbstractSocket::SocketError e) {
    const std::string reason = reasonFor(e, socket_.errorString());
    // Once the port is open, an error ends the connection; while opening, the first reason is kept
    // and the wait is woken.
    if (open_) {
        lost(reason);
        return;
    }
    if (openFailure_.empty()) openFailure_ = reason;
    if (opening_) opening_->quit();
}

void NetworkSerialPort::onDisconnected() {
    if (open_) {
        lost("the server closed the connection");
        return;
    }
    if (openFailure_.empty()) openFailure_ = "the server closed the connection";
    if (opening_) opening_->quit();
}

void NetworkSerialPort::lost(const std::string& reason) {
    // An error is often followed by the disconnect it causes; the second call finds open_ false
    // and does nothing.
    if (!open_) return;
    open_ = false;
    error_ = "the connection to " + address_->hostAndPort() + " was lost: " + reason;
    QObject::disconnect(&socket_, &QTcpSocket::disconnected, this, nullptr);
    socket_.abort();
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkSerialPort::onDisconnected);
    // The waits see a closed port; the one who listens is told once.
    notifyDataReady();
    reportFault(error_);
}

} // namespace platform
