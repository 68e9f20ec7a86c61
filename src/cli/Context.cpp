/*
 * Holds the steps the meterctl subcommands share: copying the options into the session, opening
 * and identifying the meter with an exit code chosen from the session's fault flags, closing the
 * link and settling the final code, and reporting on standard error. ProgressLine reads the
 * session clock again each second through a pump callback that reschedules itself, and it stays
 * silent off a terminal and during the first second. interruptAtOnce makes Ctrl-C set the
 * context's interrupted flag and end the link, which openMeter and finish then turn into exit code
 * 130.
 */
#include "cli/Context.h"

#include "cli/Output.h"
#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Transport.h"

namespace cli {

using meterlink::AddressForms;
using meterlink::addressForms;
using meterlink::CloseLink;
using meterlink::endLink;
using meterlink::MeterIdentity;
using meterlink::OpenAndIdentify;
using session::BusKind;
using session::Family;
using session::Session;

void say(Context& c, const std::string& text) {
    c.io.err << "meterctl: " << text << std::endl;
}

ProgressLine::ProgressLine(Context& c, std::string label)
    : c_(c), label_(std::move(label)), startUs_(c.s.clock.nowUs()) {
    // Off a terminal no timer is scheduled at all, so the line is never redrawn.
    if (c_.io.errIsTerminal) tick();
}

ProgressLine::~ProgressLine() {
    if (timer_) c_.s.pump.cancel(timer_);
    // The line is wiped only if draw ever wrote it, so work that takes under a second leaves
    // standard error untouched.
    if (!shown_) return;
    if (c_.io.status)
        c_.io.status->wipeProgress();
    else
        c_.io.err << "\r\033[K" << std::flush;
}

void ProgressLine::set(const std::string& detail) {
    detail_ = detail;
    draw();
}

void ProgressLine::tick() {
    // A one-shot callback that schedules the next one; timer_ always holds the pending id, so the
    // destructor can cancel it.
    timer_ = c_.s.pump.schedule(1000, [this] {
        timer_ = 0;
        draw();
        tick();
    });
}

void ProgressLine::draw() {
    if (!c_.io.errIsTerminal) return;
    const std::int64_t elapsed = c_.s.clock.nowUs() - startUs_;
    // At 2.4 s elapsed with detail "block 3", the text reads "LABEL: block 3  (2 s)"; before one
    // second has passed, nothing is drawn.
    if (elapsed < kSecondUs) return;
    shown_ = true;
    const std::string text = label_ + (detail_.empty() ? "" : ": " + detail_) + "  (" +
                             std::to_string(elapsed / kSecondUs) + " s)";
    if (c_.io.status)
        c_.io.status->showProgress(text);
    else
        c_.io.err << "\r" << text << "\033[K" << std::flush;
}

std::string baudText(const Session& s) {
    return s.settings.usableBaud();
}

std::string failedAt(Context& c) {
    std::string t =
        "Communication Failed - Port " + portText(c.o) + " failed at Baud = " + baudText(c.s);
    if (c.s.meter.MultiDrop) t += ", Address = " + c.s.meter.MeterAddrShown;
    return t;
}

void interruptAtOnce(Context& c) {
    c.interrupts.setHandler([&c] {
        c.interrupted = true;
        endLink(c.s);
    });
}

int openMeter(Context& c) {
    auto& s = c.s;
    OpenAndIdentify(s);
    // An interruption outranks the port and reply fault flags when the exit code is chosen.
    if (c.interrupted) return kInterrupted;
    if (s.meter.PortFail) {
        say(c, failedAt(c) + ": the port cannot be opened (" + s.LinkPort.errorText() + ")");
        return kLinkFailed;
    }
    if (s.link.CommFail) {
        // A lost port is told once, as the link closes.
        if (c.portLost.empty()) say(c, failedAt(c) + ": no meter answered");
        return kLinkFailed;
    }
    return kOk;
}

int finish(Context& c, int code) {
    CloseLink(c.s);
    if (!c.portLost.empty()) {
        say(c, "the port was lost: " + c.portLost);
        return kLinkFailed;
    }
    // A lost port outranks every other outcome, while Ctrl-C replaces only a success, so an
    // earlier failure code is kept.
    if (c.interrupted && code == kOk) return kInterrupted;
    return code;
}

MeterIdentity identityOf(Context& c) {
    const auto& m = c.s.meter;
    MeterIdentity id;
    id.address = m.MeterAddrNum;
    std::string name = m.MeterTypeName;
    // Leading spaces are trimmed; for a name made only of spaces, find_first_not_of returns npos
    // and the whole name is erased.
    name.erase(0, name.find_first_not_of(' '));
    id.family = name;
    id.familyCode = m.MeterType;
    id.version = m.MeterVersion;
    if (m.family() == Family::Counter) id.vfCurve = m.HasVFCurve;
    id.port = portText(c.o);
    id.baud = baudText(c.s);
    return id;
}

void noteImageAddress(Context& c) {
    if (c.s.meter.MeterAddrNum != 1)
        say(c, "note: the memory-image commands go to address 1; the meter identified is at "
               "address " +
                   std::to_string(c.s.meter.MeterAddrNum));
}

void applyLinkOptions(Session& s, const Options& o) {
    // With a device path, ComPort is set to 0, since DevicePort then serves that path for any port
    // number.
    s.settings.ComPort = std::int16_t(o.devicePath.empty() ? o.port : 0);
    // Baud index 7 is stored as 5; every other index is kept as given.
    s.settings.BaudIdx = o.baudIdx == 7 ? std::int16_t(5) : o.baudIdx;
    s.link.HalfDuplex = o.bus == BusKind::Rs485Half;
    s.meter.MultiDrop = o.address != 0;
    if (o.address != 0) {
        const AddressForms f = addressForms(o.address);
        s.meter.MeterAddrNum = f.number;
        s.meter.MeterAddr = f.command;
        s.meter.MeterAddrShown = f.shown;
    }
    s.link.ReplyTimeoutUs = o.timeoutMs * 1000;
    s.files.BlockPauseMs = o.blockPauseMs;
}

std::string portText(const Options& o) {
    return o.devicePath.empty() ? std::to_string(o.port) : o.devicePath;
}

} // namespace cli
