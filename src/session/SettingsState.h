#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace session {

// The link values remembered between runs.
struct SettingsState {
    std::int16_t ComPort = 2;
    std::int16_t BaudIdx = 5; // 0-6 into BaudList, 7 for "Unknown"
    std::array<std::string, 7> BaudList{"300", "600", "1200", "2400", "4800", "9600", "19200"};
    std::string SettingsLine;
    // An open reading window brings a lost link back by itself (the Tools
    // menu's tick entry); off, a lost port is only reported.
    bool reconnectWhenLost = true;

    // The rate a port is opened at: BaudIdx, or 9600 where BaudIdx names no
    // rate ("Unknown").
    std::int16_t usableBaudIdx() const { return BaudIdx >= 0 && BaudIdx <= 6 ? BaudIdx : 5; }
    const std::string& usableBaud() const { return BaudList[std::size_t(usableBaudIdx())]; }
};

} // namespace session
