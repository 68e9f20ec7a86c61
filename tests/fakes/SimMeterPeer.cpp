/*
 * Adapts a sim::Bus to FakePeer by passing bytes through in both directions, and pulls the
 * attached port out once when the bus reports that its adapter is gone.
 */
#include "SimMeterPeer.h"

std::vector<std::string> SimMeterPeer::commandTexts() const {
    std::vector<std::string> texts;
    for (const auto& l : bus_.commands())
        texts.push_back(l.text);
    return texts;
}

void SimMeterPeer::fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool) {
    bus_.fromHost(bytes, atUs, baud);
}

std::string SimMeterPeer::toHost(std::int64_t nowUs) {
    std::string bytes = bus_.toHost(nowUs);
    // The check comes after taking the bytes; once pullOut() closes the port, collect() drops
    // them.
    pullOutIfGone(nowUs);
    return bytes;
}

std::optional<std::int64_t> SimMeterPeer::nextToHostUs(std::int64_t nowUs) {
    auto next = bus_.nextToHostUs(nowUs);
    // Wake the port when its adapter goes, so a wait sees it then.
    if (const auto gone = bus_.adapterGoneAtUs(); gone && port_ && !pulledOut_)
        if (!next || *gone < *next) next = *gone;
    return next;
}

void SimMeterPeer::pullOutIfGone(std::int64_t nowUs) {
    if (pulledOut_ || !port_ || !bus_.adapterGone(nowUs)) return;
    // The flag is set first, so a reentrant toHost() during pullOut() does not pull out again.
    pulledOut_ = true;
    port_->pullOut();
}
