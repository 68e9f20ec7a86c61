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
    return bus_.toHost(nowUs);
}

std::optional<std::int64_t> SimMeterPeer::nextToHostUs(std::int64_t nowUs) {
    return bus_.nextToHostUs(nowUs);
}
