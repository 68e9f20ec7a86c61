#include "readings/Acquisition.h"

#include "link/TrafficTap.h"
#include "link/Transport.h"

#include <algorithm>
#include <cstdint>

namespace readings {

using meterlink::armUndo;
using meterlink::LinkBusy;
using meterlink::send;
using meterlink::undone;
using session::Session;

namespace {

// Characters of slack after the rest of a reading was due, before the port
// is asked for every byte again.
constexpr std::size_t kOverdueChars = 3;
// The most a line is trusted to hold bytes back (a USB adapter's latency
// timer is 1 to 16 ms): a shorter reading waits at most this much more.
constexpr std::int64_t kMaxLagUs = 20'000;

// The end characters the meter's setup chooses, kept in the session's
// readings state for whoever reads the output.
EndChars takeEndChars(Session& s) {
    const EndChars e = GetRdgSeps(s.memory.SetupImage, s.meter.family(), s.meter.MeterVersion);
    s.readings.RdgSep = e.RdgSep;
    s.readings.RdgSep2 = e.RdgSep2;
    return e;
}

} // namespace

Acquisition::Acquisition(Session& s, Variant variant)
    : s_(s), variant_(variant), cutter_(variant, s.readings.RdgSep) {}

Acquisition::~Acquisition() {
    end();
}

void Acquisition::subscribe(ReadingHandler onReading, ReadingHandler onSample) {
    onReading_ = std::move(onReading);
    onSample_ = std::move(onSample);
}

void Acquisition::open() {
    if (open_) return;
    open_ = true;
    busy_ = std::make_unique<LinkBusy>(s_);
    // Known from the output's first byte (the traffic log cuts it into
    // readings with them), not only once the window's loop starts.
    takeEndChars(s_);
    sendStart();
    // From here the stop command is owed to the meter: should the program
    // end while the window is open, closing the link sends it, so the meter
    // is never left streaming.
    armUndo(s_, "A1");
    s_.LinkPort.setRts(false);
    subscription_ = s_.LinkPort.onDataReady([this] { onData(); });
}

void Acquisition::startLoop() {
    const EndChars e = takeEndChars(s_);
    s_.readings.RdgPause = false;
    markers_ = substitutesMarkers(variant_, s_.memory.SetupImage, s_.meter.family());
    cutter_ = ReadingCutter(variant_, e.RdgSep);
    cancelAgain();
    flushPort();
    looping_ = open_;
    setThreshold();
}

void Acquisition::stopLoop() {
    looping_ = false;
    cancelAgain();
    setThreshold();
}

void Acquisition::setPaused(bool paused) {
    s_.readings.RdgPause = paused;
    setThreshold();
}

bool Acquisition::paused() const {
    return s_.readings.RdgPause;
}

void Acquisition::resume() {
    setPaused(false);
    sendStart();
}

void Acquisition::sendStart() {
    if (!open_) return;
    sending_ = true;
    setThreshold();
    send(s_, "A0");
    sending_ = false;
    setThreshold();
}

void Acquisition::end() {
    if (!open_) return;
    open_ = false;
    looping_ = false;
    cancelAgain();
    setThreshold();
    s_.LinkPort.removeDataReady(subscription_);
    subscription_ = 0;
    // A port that is gone takes no command; nothing is waited for. While
    // the program ends, the stop stays owed and goes out as the link closes.
    if (!s_.link.ending) {
        undone(s_);
        if (s_.LinkPort.isOpen()) send(s_, "A1");
    }
    busy_.reset();
    if (s_.readings.readingsEnded) s_.readings.readingsEnded();
}

void Acquisition::tellListener(const std::string& reading) {
    std::string text = reading;
    if (!text.empty() && text.back() == cutter_.endChar()) text.pop_back();
    if (markers_)
        text = substituteMarkers(std::move(text), s_.readings.RdgSep, s_.readings.RdgSep2);
    s_.readings.readingKept(text);
}

void Acquisition::cancelAgain() {
    if (againTimer_) s_.pump.cancel(againTimer_);
    againTimer_ = 0;
}

void Acquisition::flushPort() {
    if (s_.LinkPort.isOpen()) s_.LinkPort.readAll();
    cutter_.flush();
}

void Acquisition::setThreshold() {
    std::size_t want = 1;
    const std::size_t length = cutter_.readingLength();
    const std::size_t since = cutter_.bytesSinceEndChar();
    if (open_ && looping_ && !sending_ && !lost_ && !paused() && length > since) {
        if (since > 0)
            want = length - since; // the rest of the reading under way
        else if (backToBack_)
            want = length; // the whole next reading, which follows at once
        // Otherwise the first byte: the port wakes us as a reading begins,
        // so one shorter than those before is seen within a few character
        // times of its end, not when the next one comes. (A terminal's
        // inter-byte timer would not do instead: the port is told of a
        // terminal that has one at the first byte.)
    }
    want = std::min<std::size_t>(want, 255);
    s_.LinkPort.setDataReadyThreshold(static_cast<int>(want));
    if (overdueTimer_) s_.pump.cancel(overdueTimer_);
    overdueTimer_ = 0;
    wanted_ = want;
    if (want > 1) {
        dueUs_ = s_.clock.nowUs() + 1000LL * lineMs(want);
        // A line that hands its bytes over in pieces brings the rest that
        // much later: the timer would run out before it and wake us twice.
        const int lagMs = static_cast<int>((lagUs_ + 999) / 1000);
        overdueTimer_ =
            s_.pump.schedule(lineMs(want + kOverdueChars) + lagMs, [this] { restOverdue(); });
    }
}

void Acquisition::noteLag(std::size_t got) {
    if (wanted_ <= 1 || got < wanted_) return;
    // The count asked for has come: how long after the line carried it.
    const std::int64_t late = std::max<std::int64_t>(0, s_.clock.nowUs() - dueUs_);
    lagUs_ = std::min(kMaxLagUs, std::max(late, lagUs_ - lagUs_ / 16));
}

void Acquisition::restOverdue() {
    overdueTimer_ = 0;
    overdueBetween_ = cutter_.bytesSinceEndChar() == 0;
    // What has come is reported now; the next pass sets the count again.
    s_.LinkPort.setDataReadyThreshold(1);
}

void Acquisition::noteStreamPace(std::string_view chunk, bool between) {
    const std::size_t since = cutter_.bytesSinceEndChar();
    const std::int64_t nowUs = s_.clock.nowUs();
    if (between && overdueBetween_) {
        // The time a whole reading takes went by, and what came since holds
        // no end character: the next reading had not even begun. The meter
        // pauses between readings.
        if (chunk.find(cutter_.endChar()) == std::string_view::npos) backToBack_ = false;
    } else if (since > 0 && since < chunk.size()) {
        // This chunk ends one reading and begins the next.
        backToBack_ = true;
    } else if (between && since > 0 && nowUs - endCharUs_ <= 1000LL * lineMs(kOverdueChars)) {
        // The first byte came right after the last reading's end.
        backToBack_ = true;
    }
    overdueBetween_ = false;
    if (since == 0) endCharUs_ = nowUs;
}

int Acquisition::lineMs(std::size_t chars) const {
    // Ten bits a character: start, eight data bits, stop.
    const int baud = s_.LinkPort.baudRate();
    const std::int64_t us = baud > 0 ? static_cast<std::int64_t>(chars) * 10'000'000 / baud
                                     : static_cast<std::int64_t>(chars) * s_.link.CharTime * 1000;
    return static_cast<int>(std::max<std::int64_t>(1, (us + 999) / 1000));
}

void Acquisition::restart() {
    if (!open_ || !lost_) return;
    lost_ = false;
    subscription_ = s_.LinkPort.onDataReady([this] { onData(); });
    const EndChars e = takeEndChars(s_);
    sendStart();
    armUndo(s_, "A1");
    s_.LinkPort.setRts(false);
    if (looping_) {
        cancelAgain();
        cutter_ = ReadingCutter(variant_, e.RdgSep);
        backToBack_ = false;
        flushPort();
    }
    setThreshold();
}

void Acquisition::lose() {
    if (lost_) return;
    lost_ = true;
    cancelAgain();
    s_.LinkPort.removeDataReady(subscription_);
    subscription_ = 0;
    // The reading under way will never be whole.
    cutter_.flush();
    setThreshold();
    if (lostHandler_) lostHandler_();
}

void Acquisition::onData() {
    if (!open_) return;
    if (!s_.LinkPort.isOpen()) {
        lose();
        return;
    }
    if (sending_) return;
    const std::string chunk = s_.LinkPort.readAll();
    if (chunk.empty()) return;
    if (s_.link.traffic) s_.link.traffic->onStream(chunk);
    if (!looping_) return;
    noteLag(chunk.size());
    pass(chunk);
}

void Acquisition::pass(std::string_view chunk) {
    const bool pausedNow = paused();
    const bool between = cutter_.bytesSinceEndChar() == 0;
    std::optional<ReadingCutter::Cut> cut = cutter_.feed(chunk, pausedNow);
    if (!chunk.empty()) noteStreamPace(chunk, between);
    // The listener misses none: it gets every whole reading that came, the
    // ones the window's rule drops among them.
    for (const std::string& reading : cutter_.wholeReadings())
        if (s_.readings.readingKept) tellListener(reading);
    if (cut) {
        if (cut->kind == ReadingCutter::Cut::Kind::Sample) {
            if (onSample_) onSample_(cut->text);
        } else {
            if (markers_)
                cut->text = substituteMarkers(std::move(cut->text), s_.readings.RdgSep,
                                              s_.readings.RdgSep2);
            ++handed_;
            if (onReading_) onReading_(cut->text);
        }
    }
    // The handler may have paused, stopped or ended the loop.
    setThreshold();
    // A whole reading came in the same piece as the one just handed on: it
    // gets a pass of its own next, whether or not more comes.
    if (open_ && looping_ && !againTimer_ && cutter_.holdsEndChar())
        againTimer_ = s_.pump.schedule(0, [this] {
            againTimer_ = 0;
            if (open_ && looping_ && !sending_) pass({});
        });
}

} // namespace readings
