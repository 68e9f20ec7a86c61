#include "link/Transport.h"

#include "link/Protocol.h"

namespace {

constexpr std::int64_t kReplyTimeoutUs = 2'000'000;
constexpr std::int32_t kDiscardAfterRtsOffMs = 8;

// Waits until data is waiting, the port is gone, or the deadline is reached
// (tested before each look at the buffer). True when data is waiting.
enum class Outcome { Data, Deadline, PortGone };

Outcome waitForData(Session& s, std::int64_t deadlineUs) {
    auto& port = s.LinkPort;
    for (;;) {
        if (s.clock.nowUs() >= deadlineUs) return Outcome::Deadline;
        if (!port.isOpen()) return Outcome::PortGone;
        if (port.bytesWaiting() > 0) return Outcome::Data;
        s.pump.waitUntil(deadlineUs, &port);
    }
}

void sendRaw(Session& s) {
    auto& port = s.LinkPort;
    auto& link = s.link;
    link.SendStr = ExpandEscapes(link.SendStr);
    port.setRts(true);
    port.readAll();
    port.write(link.SendStr);
    // Hold RTS until the line is empty. This wait is short (one command at
    // the current rate) and does not yield; the bound keeps a stuck device
    // from hanging the program.
    const std::int64_t limitUs = s.clock.nowUs() +
                                 std::int64_t(link.CharTime) * std::int64_t(link.SendStr.size() + 1) * 1000 +
                                 kReplyTimeoutUs;
    while (port.isOpen() && port.bytesToWrite() > 0 && s.clock.nowUs() < limitUs) {
    }
    port.setRts(false);
}

} // namespace

std::string ExpandEscapes(std::string text) {
    for (;;) {
        const size_t at = text.find('\'');
        if (at == std::string::npos) return text;
        const std::string digits = text.substr(at + 1, 2);
        const char byte = static_cast<char>(protocol::hexValue(digits) & 0xFF);
        text.replace(at, 1 + digits.size(), 1, byte);
    }
}

bool AcceptsPartialReply(std::int16_t meterType, std::int16_t meterVersion) {
    if ((meterType == 3 || meterType == 7) && meterVersion < 0x44) return true;
    if ((meterType == 1 || meterType == 5) && meterVersion < 0x26) return true;
    return false;
}

void SendCommand(Session& s) {
    auto& link = s.link;
    if (link.RawSend == 1) {
        sendRaw(s);
        return;
    }
    auto& port = s.LinkPort;
    port.setRts(true);
    const std::int32_t turnAroundMs =
        std::int32_t(link.CharTime) * std::int32_t(link.SendStr.size() + 1) + 3;
    port.readAll();
    port.write(link.SendStr + link.TermChar);
    if (link.HalfDuplex == 1) {
        // The command leaves the line at the character rate; RTS must stay
        // up until its last character is out, then what we heard of our own
        // transmission is thrown away.
        WaitMs(s, turnAroundMs);
        port.setRts(false);
        WaitMs(s, kDiscardAfterRtsOffMs);
        port.readAll();
    }
}

bool askAt(Session& s, const std::string& address, const std::string& command) {
    sendAt(s, address, command);
    ReceiveReply(s);
    return s.link.CommFail == 0;
}

void sendAt(Session& s, const std::string& address, const std::string& command) {
    s.link.SendStr = "*" + address + command;
    SendCommand(s);
}

bool ask(Session& s, const std::string& command) { return askAt(s, s.meter.MeterAddr, command); }

void send(Session& s, const std::string& command) { sendAt(s, s.meter.MeterAddr, command); }

void ReceiveReply(Session& s) {
    auto& port = s.LinkPort;
    auto& link = s.link;
    link.CommFail = 0;

    switch (waitForData(s, s.clock.nowUs() + kReplyTimeoutUs)) {
    case Outcome::Data: break;
    case Outcome::Deadline:
    case Outcome::PortGone: link.CommFail = 1; return;
    }

    const char term = link.TermChar.empty() ? '\r' : link.TermChar[0];
    std::string received;
    for (;;) {
        const Outcome o = waitForData(s, s.clock.nowUs() + kReplyTimeoutUs);
        if (o == Outcome::PortGone) {
            link.CommFail = 1;
            return;
        }
        if (o == Outcome::Deadline) break;

        const std::string piece = port.readAll();
        link.RcvStr = piece;
        received += piece;
        const size_t end = received.find(term);
        if (end == std::string::npos) continue;

        link.RcvStr = received.substr(0, end);
        s.pump.yieldOnce();
        if (link.RcvStr == link.SendStr) link.CommFail = 1; // our own command heard back
        return;
    }

    // Text arrived but no carriage return within two seconds of its last piece.
    if (AcceptsPartialReply(s.meter.MeterType, s.meter.MeterVersion)) {
        link.RcvStr = received;
        // On a half-duplex bus the last character heard is not part of the answer.
        if (!link.RcvStr.empty() && link.HalfDuplex == 1) link.RcvStr.pop_back();
    } else {
        link.CommFail = 1;
    }
    if (link.RcvStr.empty()) link.CommFail = 1;
}

namespace {
void waitUs(Session& s, std::int64_t us) {
    if (us <= 0) return;
    const std::int64_t end = s.clock.nowUs() + us;
    while (s.clock.nowUs() < end) s.pump.waitUntil(end, nullptr);
}
} // namespace

void WaitMs(Session& s, std::int32_t ms) { waitUs(s, std::int64_t(ms) * 1000); }

void WaitSeconds(Session& s, float seconds) {
    waitUs(s, static_cast<std::int64_t>(double(seconds) * 1e6 + 0.5));
}
