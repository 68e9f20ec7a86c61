#include "link/Transport.h"

#include "link/Protocol.h"
#include "link/ReplyCollector.h"
#include "link/TrafficTap.h"

#include <algorithm>

namespace meterlink {

using session::Family;
using session::Session;

namespace {

constexpr std::int32_t kDiscardAfterRtsOffMs = 8;
// However long the driver says it still holds output, RTS is not held up
// longer than this past the line time (a stuck device must not hang us).
constexpr std::int64_t kOutputStuckUs = 2'000'000;

enum class Outcome { Data, Deadline, PortGone, Ending };

void tapSent(Session& s, std::string_view line) {
    if (s.link.traffic) s.link.traffic->onTraffic(TrafficDirection::Sent, line);
}

// What a receive collected, handed to the listener once the receive is over
// however it ends (whole, junk, cut short), so a reply is one line of the
// traffic, not one a piece.
class HeardReply {
  public:
    explicit HeardReply(Session& s) : s_(s), tapping_(s.link.traffic != nullptr) {}
    ~HeardReply() {
        if (tapping_ && !bytes_.empty() && s_.link.traffic)
            s_.link.traffic->onTraffic(TrafficDirection::Received, bytes_);
    }
    HeardReply(const HeardReply&) = delete;
    HeardReply& operator=(const HeardReply&) = delete;
    void add(const std::string& piece) {
        if (tapping_) bytes_ += piece;
    }

  private:
    Session& s_;
    bool tapping_;
    std::string bytes_;
};

// The one pause loop of the link: sleeps until `endUs` with the windows
// live. A plain wait ends early only when the program ends; a pause on the
// line (`onLine`) ends, false, as soon as the line is gone, and drops the
// bytes that arrive meanwhile: nobody reads during a pause, and the next
// command would drop them.
bool pauseUntil(Session& s, std::int64_t endUs, bool onLine) {
    auto& port = s.LinkPort;
    for (;;) {
        if (onLine ? lineGone(s) : linkEnding(s)) return false;
        if (s.clock.nowUs() >= endUs) return true;
        if (onLine && port.bytesWaiting() > 0) port.readAll();
        s.pump.waitUntil(endUs, onLine ? &port : nullptr);
    }
}

// Waits until data is waiting, the port is gone, the program ends or the
// deadline is reached (tested before each look at the buffer).
Outcome waitForData(Session& s, std::int64_t deadlineUs) {
    auto& port = s.LinkPort;
    for (;;) {
        if (linkEnding(s)) return Outcome::Ending;
        if (s.clock.nowUs() >= deadlineUs) return Outcome::Deadline;
        if (!port.isOpen()) return Outcome::PortGone;
        if (port.bytesWaiting() > 0) return Outcome::Data;
        s.pump.waitUntil(deadlineUs, &port);
    }
}

// Keeps RTS up until what was written at `wroteAtUs` has left the line: at
// least its line time (and `minimumMs`), and until the port reports its
// output queue empty. Yields meanwhile.
void holdUntilSent(Session& s, std::int64_t wroteAtUs, std::size_t chars, std::int64_t minimumMs) {
    auto& port = s.LinkPort;
    const std::int64_t lineMs = (lineTimeUs(s, chars) + 999) / 1000;
    const std::int64_t until = wroteAtUs + std::max(minimumMs, lineMs) * 1000;
    pauseUntil(s, until, false);

    const std::int64_t limit = until + kOutputStuckUs;
    for (;;) {
        if (linkEnding(s) || !port.isOpen()) return;
        const int pending = port.bytesToWrite();
        const std::int64_t now = s.clock.nowUs();
        if (pending <= 0 || now >= limit) return;
        // Sleep while all but the last pending character go out, then in
        // millisecond steps: RTS falls within a millisecond of the last one.
        const std::int64_t step =
            std::max<std::int64_t>(lineTimeUs(s, std::size_t(pending - 1)), 1000);
        s.pump.waitUntil(std::min(limit, now + step), nullptr);
    }
}

void sendRaw(Session& s) {
    auto& port = s.LinkPort;
    auto& link = s.link;
    link.SendStr = expandEscapes(link.SendStr);
    port.setRts(true);
    port.readAll();
    const std::int64_t wroteAt = s.clock.nowUs();
    port.write(link.SendStr);
    tapSent(s, link.SendStr);
    holdUntilSent(s, wroteAt, link.SendStr.size(), 0);
    port.setRts(false);
}

// The transport's two halves, reached through sendLine() and awaitReply():
// the line in link.SendStr goes out, its reply comes into link.RcvStr.
void SendCommand(Session& s) {
    // Nothing more goes out once the program is ending.
    if (linkEnding(s)) return;
    auto& link = s.link;
    if (link.RawSend) {
        sendRaw(s);
        return;
    }
    auto& port = s.LinkPort;
    port.setRts(true);
    const std::int32_t turnAroundMs =
        std::int32_t(link.CharTime) * std::int32_t(link.SendStr.size() + 1) + 3;
    port.readAll();
    const std::int64_t wroteAt = s.clock.nowUs();
    const std::string line = link.SendStr + link.TermChar;
    port.write(line);
    tapSent(s, line);
    if (link.HalfDuplex) {
        // RTS stays up until the last stop bit is out: the usual margin, or
        // the exact line time where the whole-millisecond character time
        // falls short (long commands), and until the driver has sent all.
        holdUntilSent(s, wroteAt, link.SendStr.size() + 1, turnAroundMs);
        port.setRts(false);
        // What we heard of our own transmission is thrown away.
        WaitMs(s, kDiscardAfterRtsOffMs);
        port.readAll();
    }
}

void ReceiveReply(Session& s) {
    auto& port = s.LinkPort;
    auto& link = s.link;
    link.CommFail = false;

    // However the line behaves, the reply is over by this time: a line that
    // keeps bringing bytes without a carriage return must not hold us.
    const std::int64_t start = s.clock.nowUs();
    const std::int64_t limit = start + replyLimitUs(s);
    if (waitForData(s, start + link.ReplyTimeoutUs) != Outcome::Data) {
        link.CommFail = true;
        return;
    }

    ReplyCollector::Rules rules;
    rules.terminator = link.TermChar.empty() ? '\r' : link.TermChar[0];
    rules.command = link.SendStr;
    rules.acceptPartial = acceptsPartialReply(s.meter.family(), s.meter.MeterVersion);
    rules.halfDuplex = link.HalfDuplex;
    ReplyCollector collector(rules);
    HeardReply heard(s);

    for (;;) {
        // The reply time-out from the last piece, within the overall limit.
        const std::int64_t quietAt = s.clock.nowUs() + link.ReplyTimeoutUs;
        const Outcome o = waitForData(s, std::min(quietAt, limit));
        if (o == Outcome::Deadline && quietAt <= limit) break;
        if (o != Outcome::Data) {
            link.CommFail = true;
            return;
        }
        const std::string piece = port.readAll();
        heard.add(piece);
        link.RcvStr = piece;
        const auto reply = collector.feed(piece);
        if (!reply) continue;
        if (reply->overflow) {
            link.CommFail = true;
            return;
        }
        link.RcvStr = reply->text;
        s.pump.yieldOnce();
        if (!reply->ok) link.CommFail = true; // our own command heard back
        return;
    }

    // Text arrived but no carriage return within two seconds of its last piece.
    const auto reply = collector.quiet();
    if (rules.acceptPartial) link.RcvStr = reply.text;
    if (!reply.ok) link.CommFail = true;
}

} // namespace

bool linkEnding(const Session& s) {
    return s.link.ending || s.pump.quitting();
}

void endLink(Session& s) {
    s.link.ending = true;
    s.pump.wakeUp();
    // A network server's connect waits on the event loop of its own.
    s.LinkPort.stopOpening();
}

std::int64_t lineTimeUs(const Session& s, std::size_t chars) {
    const std::int64_t baud = s.LinkPort.baudRate();
    const auto n = static_cast<std::int64_t>(chars);
    if (baud > 0) return (n * 10'000'000 + baud - 1) / baud; // 10 bits a character
    return n * std::max<std::int64_t>(s.link.CharTime, 1) * 1000;
}

std::int64_t replyLimitUs(const Session& s) {
    return 2 * s.link.ReplyTimeoutUs + lineTimeUs(s, kLongestReply);
}

std::string expandEscapes(std::string text) {
    for (;;) {
        const size_t at = text.find('\'');
        if (at == std::string::npos) return text;
        const std::string digits = text.substr(at + 1, 2);
        const char byte = static_cast<char>(hexValue(digits) & 0xFF);
        text.replace(at, 1 + digits.size(), 1, byte);
    }
}

bool acceptsPartialReply(Family family, std::int16_t meterVersion) {
    if ((family == Family::Counter || family == Family::CounterTransmitter) && meterVersion < 0x44)
        return true;
    if ((family == Family::Dpm || family == Family::DpmTransmitter) && meterVersion < 0x26)
        return true;
    return false;
}

void armUndo(Session& s, const std::string& command) {
    s.link.pendingUndo = "*" + s.meter.MeterAddr + command;
}

void undone(Session& s) {
    s.link.pendingUndo.clear();
}

void sendPendingUndo(Session& s) {
    auto& port = s.LinkPort;
    auto& link = s.link;
    const std::string line = std::move(link.pendingUndo);
    link.pendingUndo.clear();
    if (line.empty() || !port.isOpen()) return;
    port.setRts(true);
    port.readAll();
    const std::int64_t wroteAt = s.clock.nowUs();
    const std::string wire = line + (link.TermChar.empty() ? std::string("\r") : link.TermChar);
    port.write(wire);
    tapSent(s, wire);
    if (link.HalfDuplex) {
        // The usual turn-around, waited out even while the program ends: a
        // cut command would leave the meter with the change.
        const std::int64_t lineMs = (lineTimeUs(s, line.size() + 1) + 999) / 1000;
        const std::int64_t until =
            wroteAt + (std::max<std::int64_t>(lineMs, std::int64_t(link.CharTime) *
                                                          std::int64_t(line.size() + 1)) +
                       3) *
                          1000;
        while (s.clock.nowUs() < until && port.isOpen())
            s.pump.waitUntil(until, nullptr);
        port.setRts(false);
    }
}

void sendLine(Session& s, const std::string& line) {
    s.link.SendStr = line;
    SendCommand(s);
}

bool awaitReply(Session& s) {
    ReceiveReply(s);
    return !s.link.CommFail;
}

bool askAt(Session& s, const std::string& address, const std::string& command) {
    sendAt(s, address, command);
    return awaitReply(s);
}

void sendAt(Session& s, const std::string& address, const std::string& command) {
    sendLine(s, "*" + address + command);
}

std::string commandLine(const Session& s, const std::string& command) {
    return "*" + s.meter.MeterAddr + command;
}

bool ask(Session& s, const std::string& command) {
    return askAt(s, s.meter.MeterAddr, command);
}

void send(Session& s, const std::string& command) {
    sendAt(s, s.meter.MeterAddr, command);
}

namespace {
void waitUs(Session& s, std::int64_t us) {
    if (us <= 0) return;
    pauseUntil(s, s.clock.nowUs() + us, false);
}
} // namespace

void WaitMs(Session& s, std::int32_t ms) {
    waitUs(s, std::int64_t(ms) * 1000);
}

void WaitSeconds(Session& s, float seconds) {
    waitUs(s, static_cast<std::int64_t>(double(seconds) * 1e6 + 0.5));
}

bool lineGone(const Session& s) {
    return s.link.ending || !s.LinkPort.isOpen();
}

bool pauseOnLine(Session& s, double seconds) {
    return pauseUntil(s, s.clock.nowUs() + static_cast<std::int64_t>(seconds * 1e6 + 0.5), true);
}

} // namespace meterlink
