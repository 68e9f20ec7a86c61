#include "link/Identify.h"

#include "link/Protocol.h"
#include "link/Transport.h"

#include <algorithm>

namespace meterlink {

using session::Family;
using session::MeterState;
using session::Session;

namespace {

void setAddress(MeterState& m, long n) {
    const AddressForms f = addressForms(n);
    m.MeterAddrNum = f.number;
    m.MeterAddr = f.command;
    m.MeterAddrShown = f.shown;
}

// One question to the meter; the answer is left in RcvStr and CommFail,
// and a failed question leaves no earlier answer behind.
void askFresh(Session& s, const std::string& command) {
    s.link.RcvStr.clear();
    ask(s, command);
}

// The counter's option byte tells whether it has the VF custom-curve memory.
// Its exchange never fails the identification; an answer that is not hex
// digits counts as no answer.
void readCounterOptions(Session& s) {
    auto& link = s.link;
    link.RcvStr.clear();
    WaitMs(s, 1500);
    const bool answered = ask(s, "G12D");
    const std::string used = link.RcvStr.substr(0, 2);
    const bool hex = answered && isHex(used);
    s.meter.HasVFCurve = hex && vfCurveFromOptionByte(hexValue(used));
    link.CommFail = false;
}

} // namespace

std::int16_t CharTimeFor(int baud) {
    if (baud <= 0) return 1;
    return toInt16(10000.0 / baud);
}

std::string reportedFamilyName(int code) {
    switch (code) {
    case 0:
        return "";
    case 1:
    case 5:
        return " DPM";
    case 2:
    case 6:
        return " Weight Meter";
    case 3:
    case 7:
        return " Counter";
    case 8:
        return " Zeblin HH";
    default:
        return " Meter Type Unknown";
    }
}

bool vfCurveFromOptionByte(long v) {
    return v > 128 && v < 176;
}

bool openPort(Session& s, bool rts) {
    auto& port = s.LinkPort;
    const auto& st = s.settings;
    if (port.isOpen()) port.close();
    const std::string& rate = st.usableBaud();
    port.setRts(rts);
    s.meter.PortFail = !port.open(st.ComPort, rate + ",n,8,1");
    if (s.meter.PortFail) return false;
    s.link.CharTime = CharTimeFor(std::stoi(rate));
    return true;
}

void OpenAndIdentify(Session& s) {
    LinkBusy busy(s);
    auto& m = s.meter;
    auto& link = s.link;
    auto& st = s.settings;

    m.PortFail = false;
    link.CommFail = false;
    st.BaudIdx = st.usableBaudIdx();
    // The program is ending: no port is opened any more.
    if (linkEnding(s)) {
        link.CommFail = true;
        return;
    }

    if (!openPort(s, true)) return;
    s.LinkPort.setDtr(true);

    if (!m.MultiDrop) m.MeterAddr = "0";

    sendWakeUp(s);
    WaitMs(s, kWakeUpPauseMs);
    identifyAwake(s);
}

void sendWakeUp(Session& s) {
    // The run of asterisks lets a meter that was streaming or half-way
    // through a line see the start of a command.
    sendLine(s, std::string(15, '*') + s.meter.MeterAddr + "A1");
}

void identifyAwake(Session& s) {
    LinkBusy busy(s);
    auto& m = s.meter;
    auto& link = s.link;
    link.CommFail = false;

    askFresh(s, "J132");
    if (link.CommFail) return;
    if (!link.RcvStr.empty()) {
        std::string r = link.RcvStr;
        if (r.size() == 3) r.resize(2);
        // Junk is no address: read as hex it would give 0, which every meter
        // on a bus answers.
        if (!isHex(r)) {
            link.CommFail = true;
            return;
        }
        // From here on everything goes to the address the meter gave.
        setAddress(m, hexValue(r));
    }

    askFresh(s, "X16D");
    if (link.RcvStr.size() < 4) {
        link.CommFail = true;
        return;
    }
    // Our own command heard back is no answer: reading it as version and
    // family would ask the operator for the type of a meter that never spoke.
    if (link.CommFail) return;
    link.RcvStr.resize(4);
    if (!isHex(link.RcvStr)) {
        link.CommFail = true;
        return;
    }
    m.MeterVersion = std::int16_t(hexValue(link.RcvStr.substr(0, 2)));
    // MTYPE's bit 5 is the custom end-character option, not part of the
    // family: a DPM set to custom end characters is still a DPM.
    m.MeterType = std::int16_t(hexValue(link.RcvStr.substr(2, 2)) & ~0x20);

    const Family reported = m.family();
    if (reported == Family::Unknown) {
        if (s.chooseMeterTypeModal) s.chooseMeterTypeModal();
    } else {
        m.MeterTypeName = reportedFamilyName(m.MeterType);
        // Read while the family is still the reported one: the receive's rule
        // for replies without a carriage return goes by it.
        if (reported == Family::Counter || reported == Family::CounterTransmitter)
            readCounterOptions(s);
        if (reported == Family::Handheld) m.setFamily(Family::Dpm);
    }
    // A transmitter is its base family to everything after identification.
    const auto transmitterOf = [&m](Family base) {
        m.MeterTypeName += " Transmitter";
        m.setFamily(base);
    };
    switch (m.family()) {
    case Family::DpmTransmitter:
        transmitterOf(Family::Dpm);
        break;
    case Family::WeightMeterTransmitter:
        transmitterOf(Family::WeightMeter);
        break;
    case Family::CounterTransmitter:
        transmitterOf(Family::Counter);
        break;
    default:
        break;
    }

    if (s.offerMeterType) s.offerMeterType();
}

bool SetAddressFromText(Session& s, const std::string& text) {
    // The same reading as the window's check: a blank after the digits must
    // not turn "10 " into address 0, which every meter on the bus answers.
    const int n = typedAddress(text);
    if (n == 0) return false;
    setAddress(s.meter, n);
    return true;
}

int typedAddress(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return 0;
    const size_t last = text.find_last_not_of(' ');
    const std::string digits = text.substr(first, last - first + 1);
    if (digits.empty() || digits.size() > 2) return 0;
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    const int n = std::stoi(digits);
    return n >= 1 && n <= 31 ? n : 0;
}

void CloseLink(Session& s) {
    auto& port = s.LinkPort;
    sendPendingUndo(s);
    // Handshaking is always none on our ports (set when they are opened).
    if (port.isOpen()) {
        const std::int64_t drainUs =
            2'000'000 + lineTimeUs(s, std::size_t(std::max(0, port.bytesToWrite())));
        const std::int64_t deadline = s.clock.nowUs() + drainUs;
        while (port.isOpen() && !linkEnding(s) && port.bytesToWrite() > 0 &&
               s.clock.nowUs() < deadline)
            s.pump.waitUntil(std::min(deadline, s.clock.nowUs() + 10'000), nullptr);
    }
    WaitMs(s, 200);
    if (port.isOpen()) port.close();
}

} // namespace meterlink
