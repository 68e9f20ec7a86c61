// Real time on 127.0.0.1: the network port against a small scripted
// RFC 2217 server of the test's own, to check the bytes on the wire and how
// the port meets a server that refuses or stays silent.

#include "CoreApp.h"
#include "FakeDialogs.h"
#include "PtyPair.h"
#include "RunUntil.h"
#include "TempFolder.h"
#include "link/Identify.h"
#include "link/Transport.h"
#include "platform/NetworkSerialPort.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "platform/Telnet.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

using namespace meterlink;
using namespace session;

// How long the opens take to give up, network_bench prints; here the limit
// is held to only as a guard against a hang.

namespace {

namespace tn = platform::telnet;

// How long an open may take to give up: the connect limit, with room for a
// loaded machine.
constexpr qint64 kOpenGivesUpMs = 3 * platform::NetworkSerialPort::kConnectLimitMs;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Answers the COM-PORT-OPTION offer and the rate as told; records all it heard.
struct ScriptedServer {
    enum class Answer { Agree, Refuse, Silent };
    Answer toOffer = Answer::Agree;
    bool answersRate = true;
    QTcpServer server;
    QTcpSocket* client = nullptr;
    std::string heard;

    ScriptedServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, [this] { onBytes(); });
        });
    }
    std::string address() const {
        return "rfc2217://127.0.0.1:" + std::to_string(server.serverPort());
    }
    void send(const std::string& b) { client->write(b.data(), qint64(b.size())); }
    void onBytes() {
        const QByteArray in = client->readAll();
        const size_t from = heard.size();
        heard.append(in.constData(), size_t(in.size()));
        if (heard.find(tn::option(tn::WILL, tn::OptComPort), from >= 2 ? from - 2 : 0) !=
            std::string::npos) {
            if (toOffer == Answer::Agree) send(tn::option(tn::DO, tn::OptComPort));
            if (toOffer == Answer::Refuse) send(tn::option(tn::DONT, tn::OptComPort));
        }
        const std::string rate = bytes({tn::IAC, tn::SB, tn::OptComPort, tn::SetBaudRate});
        const size_t at = heard.find(rate, from >= 3 ? from - 3 : 0);
        if (answersRate && at != std::string::npos && heard.size() >= at + 10)
            send(bytes({tn::IAC, tn::SB, tn::OptComPort, 101}) + heard.substr(at + 4, 4) +
                 bytes({tn::IAC, tn::SE}));
    }
};

TEST(NetworkWire, SettingsModemLinesAndEscapesGoOnTheWire) {
    coreApp();
    ScriptedServer server;
    platform::NetworkSerialPort port;
    port.setAddress(*platform::parseNetworkAddress(server.address()));
    port.setDtr(true);
    ASSERT_TRUE(port.open(5, "19200,n,8,1")) << port.errorText();
    EXPECT_EQ(port.baudRate(), 19200);
    for (const std::string& setting :
         {tn::setBaudRate(19200), tn::setDataSize(8), tn::setParity(tn::ParityNone),
          tn::setStopSize(tn::StopBitsOne), tn::setControl(tn::ControlDtrOn),
          tn::setControl(tn::ControlRtsOff)})
        EXPECT_NE(server.heard.find(setting), std::string::npos);

    // The half-duplex turn-around's RTS changes go to the server, and a data
    // byte 255 goes out doubled.
    server.heard.clear();
    port.setRts(true);
    port.write(bytes({'*', '0', 0xFF, '\r'}));
    port.setRts(false);
    const std::string sent = tn::setControl(tn::ControlRtsOn) +
                             bytes({'*', '0', 0xFF, 0xFF, '\r'}) +
                             tn::setControl(tn::ControlRtsOff);
    runUntil([&] { return server.heard.size() >= sent.size(); });
    EXPECT_EQ(server.heard, sent);

    // What the server sends: data unescaped, its line-state notification
    // read and kept out of the data.
    int notified = 0;
    std::string data;
    port.onDataReady([&] {
        ++notified;
        data += port.readAll();
    });
    server.send(bytes(
        {'4', 0xFF, 0xFF, tn::IAC, tn::SB, tn::OptComPort, 106, 0x10, tn::IAC, tn::SE, '1', '\r'}));
    runUntil([&] { return data.size() >= 4; });
    EXPECT_GE(notified, 1);
    EXPECT_EQ(data, bytes({'4', 0xFF, '1', '\r'}));
    EXPECT_EQ(port.lineState(), 0x10);
}

// One port whose numbers stand for a network server (COM5, an address file)
// and a device (COM7, a pseudo-terminal), opened in turn: each open takes
// the line its number names, and the bytes, the modem lines set before the
// open and the reports to the listeners follow that line.
TEST(NetworkWire, EachOpenTakesTheLineItsNumberNames) {
    coreApp();
    TempFolder dir;
    PtyPair pty{dir.path(), 7};
    ASSERT_TRUE(pty.ok());
    ScriptedServer server;
    dir.write("ports/COM5", server.address() + "\n");
    platform::QtSerialPort port{pty.portsFolder()};
    std::string data;
    port.onDataReady([&] { data += port.readAll(); });
    port.setDtr(true);
    const auto heard = [&](const std::string& b) {
        return runUntil([&] { return server.heard.find(b) != std::string::npos; });
    };

    ASSERT_TRUE(port.open(5, "9600,n,8,1")) << port.errorText();
    EXPECT_NE(server.heard.find(tn::setControl(tn::ControlDtrOn)), std::string::npos);
    port.write("*0B1\r");
    EXPECT_TRUE(heard("*0B1\r"));
    server.send("+1\r");
    EXPECT_TRUE(runUntil([&] { return data == "+1\r"; })) << data;
    QTcpSocket* first = server.client;

    ASSERT_TRUE(port.open(7, "9600,n,8,1")) << port.errorText();
    port.write("*0B2\r");
    EXPECT_EQ(pty.read(5, 2000), "*0B2\r");
    pty.write("+2\r");
    EXPECT_TRUE(runUntil([&] { return data == "+1\r+2\r"; })) << data;
    EXPECT_TRUE(runUntil([&] { return first->state() == QAbstractSocket::UnconnectedState; }))
        << "the server's connection was left open";

    ASSERT_TRUE(port.open(5, "9600,n,8,1")) << port.errorText();
    port.write("*0B3\r");
    EXPECT_TRUE(heard("*0B3\r"));
    EXPECT_EQ(pty.read(1, 100), "") << "the device was written to";
    port.close();
    EXPECT_FALSE(port.isOpen());
}

// A server that does not take the serial settings, or never confirms the
// rate: the open fails within the connect limit with a message naming the
// server and why, and the port stays closed.
TEST(NetworkWire, ServersThatRefuseOrStaySilentFailTheOpenWithinTheLimit) {
    coreApp();
    const struct {
        ScriptedServer::Answer toOffer;
        bool answersRate;
        const char* why;
    } cases[] = {
        {ScriptedServer::Answer::Refuse, true, "does not take serial settings"},
        {ScriptedServer::Answer::Silent, true, "did not agree to serial settings"},
        {ScriptedServer::Answer::Agree, false, "did not confirm the rate 9600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedServer server;
        server.toOffer = c.toOffer;
        server.answersRate = c.answersRate;
        platform::NetworkSerialPort port;
        port.setAddress(*platform::parseNetworkAddress(server.address()));
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(port.open(1, "9600,n,8,1"));
        EXPECT_LT(took.elapsed(), kOpenGivesUpMs);
        EXPECT_FALSE(port.isOpen());
        EXPECT_NE(port.errorText().find(c.why), std::string::npos) << port.errorText();
        EXPECT_NE(port.errorText().find("127.0.0.1:"), std::string::npos) << port.errorText();
    }
}

// A server on a thread of its own that sends option requests without end
// (IAC WILL 44, IAC DO 44, IAC DO 1, IAC WILL 3, over and over) as fast as
// the connection takes them, and keeps what the program sends back.
class FloodServer {
  public:
    FloodServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FloodServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // What the program sent; read once the server has stopped.
    std::string heard() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return heard_;
    }

  private:
    void serve() {
        pollfd l{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&l, 1, 50) <= 0) {
        }
        if (stop_) return;
        const int c = ::accept(listener_, nullptr, nullptr);
        std::string flood;
        for (int i = 0; i < 4096; ++i)
            flood +=
                bytes({tn::IAC, tn::WILL, tn::OptComPort, tn::IAC, tn::DO, tn::OptComPort, tn::IAC,
                       tn::DO, tn::OptEcho, tn::IAC, tn::WILL, tn::OptSuppressGoAhead});
        while (!stop_) {
            pollfd p{c, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            if (p.revents & POLLIN) {
                char buf[4096];
                const ssize_t n = ::recv(c, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0) break;
                heard_.append(buf, size_t(n));
            }
            if ((p.revents & POLLOUT) &&
                ::send(c, flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
                errno != EAGAIN)
                break;
            if (p.revents & (POLLERR | POLLHUP)) break;
        }
        ::close(c);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string heard_;
};

size_t count(const std::string& in, const std::string& what) {
    size_t n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1))
        ++n;
    return n;
}

// A server that floods the connection with option requests: the open fails
// within the connect limit saying why, each request is refused once however
// often it comes, and the event loop keeps running meanwhile.
TEST(NetworkWire, AnOptionFloodFailsTheOpenWithinTheLimitAndIsAnsweredOnce) {
    coreApp();
    FloodServer server;
    platform::NetworkSerialPort port;
    port.setAddress(*platform::parseNetworkAddress(server.address()));
    int ticks = 0;
    QTimer live;
    QObject::connect(&live, &QTimer::timeout, [&] { ++ticks; });
    live.start(100);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(port.open(1, "9600,n,8,1"));
    const qint64 ms = took.elapsed();
    live.stop();
    EXPECT_FALSE(port.isOpen());
    EXPECT_NE(port.errorText().find("did not confirm the rate 9600: no answer within 3 s"),
              std::string::npos)
        << port.errorText();
    EXPECT_LT(ms, kOpenGivesUpMs);
    EXPECT_GT(ticks, 0) << "the event loop ran during the connect";

    const std::string heard = server.heard();
    EXPECT_EQ(count(heard, bytes({tn::IAC, tn::DONT, tn::OptComPort})), 1u);
    EXPECT_EQ(count(heard, bytes({tn::IAC, tn::WONT, tn::OptEcho})), 1u);
    EXPECT_LT(heard.size(), 200u) << "the offer, the settings and two refusals";
}

// The program ends while a connect is flooded: the open gives up at once.
TEST(NetworkWire, AnOpenUnderWayStopsWhenTheProgramEnds) {
    coreApp();
    FloodServer server;
    platform::NetworkSerialPort port;
    port.setAddress(*platform::parseNetworkAddress(server.address()));
    QTimer::singleShot(200, [&] { port.stopOpening(); });
    EXPECT_FALSE(port.open(1, "9600,n,8,1"));
    EXPECT_NE(port.errorText().find("the program is ending"), std::string::npos)
        << port.errorText();
}

// The same through the link: the end of the run (Ctrl-C in meterctl, a
// signal to the program) reaches a connect under way.
TEST(NetworkWire, EndingTheLinkStopsAConnectUnderWay) {
    coreApp();
    FloodServer server;
    const auto port = platform::makePortFor(server.address(), {});
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    FakeDialogs dialogs;
    Session s{*port, clock, pump, dialogs};
    QTimer::singleShot(200, [&] { endLink(s); });
    OpenAndIdentify(s);
    EXPECT_TRUE(s.meter.PortFail);
    EXPECT_NE(port->errorText().find("the program is ending"), std::string::npos)
        << port->errorText();
}

} // namespace
