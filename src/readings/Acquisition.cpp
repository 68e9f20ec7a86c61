#include "readings/Acquisition.h"

#include "link/Transport.h"

#include <algorithm>

namespace readings {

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
    sendStart();
    // From here the stop command is owed to the meter: should the program
    // end while the window is open, closing the link sends it, so the meter
    // is never left streaming.
    armUndo(s_, "A1");
    s_.LinkPort.setRts(false);
    subscription_ = s_.LinkPort.onDataReady([this] { onData(); });
}

void Acquisition::startLoop() {
    const EndChars e = GetRdgSeps(s_.memory.SetupImage, s_.meter.family(), s_.meter.MeterVersion);
    s_.readings.RdgSep = e.RdgSep;
    s_.readings.RdgSep2 = e.RdgSep2;
    s_.readings.RdgPause = 0;
    markers_ = SubstitutesMarkers(variant_, s_.memory.SetupImage, s_.meter.family());
    cutter_ = ReadingCutter(variant_, e.RdgSep);
    flushPort();
    looping_ = open_;
    setThreshold();
}

void Acquisition::stopLoop() {
    looping_ = false;
    setThreshold();
}

void Acquisition::setPaused(bool paused) {
    s_.readings.RdgPause = paused ? 1 : 0;
    setThreshold();
}

bool Acquisition::paused() const {
    return s_.readings.RdgPause == 1;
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
}

void Acquisition::flushPort() {
    if (s_.LinkPort.isOpen()) s_.LinkPort.readAll();
    cutter_.flush();
}

void Acquisition::setThreshold() {
    std::size_t want = 1;
    // Worth it where the line hands bytes over one at a time: a pass then
    // ends at an end character and the rest of the next reading is one
    // wait. Where it hands them over in blocks, passes are few already and
    // changing the port's setting at each one would cost more.
    if (open_ && looping_ && !sending_ && !paused() && cutter_.bytesSinceEndChar() == 0)
        want = cutter_.bytesToEndChar();
    s_.LinkPort.setDataReadyThreshold(static_cast<int>(std::min<std::size_t>(want, 255)));
}

void Acquisition::onData() {
    if (!open_ || sending_ || !s_.LinkPort.isOpen()) return;
    const std::string chunk = s_.LinkPort.readAll();
    if (chunk.empty() || !looping_) return;
    const bool pausedNow = paused();
    std::optional<ReadingCutter::Cut> cut = cutter_.feed(chunk, pausedNow);
    if (cut) {
        if (cut->kind == ReadingCutter::Cut::Kind::Sample) {
            if (onSample_) onSample_(cut->text);
        } else {
            if (markers_)
                cut->text = SubstituteMarkers(std::move(cut->text), s_.readings.RdgSep,
                                              s_.readings.RdgSep2);
            ++handed_;
            if (onReading_) onReading_(cut->text);
        }
    }
    // The handler may have paused, stopped or ended the loop.
    setThreshold();
}

} // namespace readings
