#pragma once

// The line of the settings file, read and written as text: nothing here
// touches the file or the session, so any line at all can be handed to it.
// Positions, counted from 1:
//   1    meter family, one decimal digit
//   2    baud-rate index "0"-"6"
//   3-4  port number, two decimal digits
//   5    one further character, carried unchanged by every write
//   6    whether a reading window brings a lost link back by itself: "0" no;
//        any other character, or none (a file from before the choice), yes

#include <cstdint>
#include <string>

namespace meterlink {

inline constexpr const char* kSettingsFileName = "Settings.SSS";
inline constexpr const char* kDefaultSettingsLine = "15021";

struct SettingsLineValues {
    std::int16_t meterType = 0; // family digit, 0 when position 1 is not a digit
    std::int16_t baudIdx = 0;   // 0-6
    std::int16_t comPort = 0;
    bool usable = false; // false: port 0 or baud digit outside "0"-"6"
    bool reconnect = true;
};

// Reads the fields of a settings line.
SettingsLineValues parseSettingsLine(const std::string& line);

// The family name by the digit in position 1 (empty for digits without one).
std::string settingsFamilyName(int digit);

// The line to write after a success: positions 1-4 of `line` replaced by the
// family digit, the baud digit and the two-digit port; the rest stays. A
// family code of more than one digit is written as 0 ("Unknown") so that the
// other fields keep their places.
std::string updatedSettingsLine(const std::string& line, std::int16_t meterType,
                                std::int16_t baudIdx, std::int16_t comPort);

// The line with position 6 saying whether to reconnect; the rest stays. A
// line too short to reach it is first filled out from the default line.
std::string settingsLineWithReconnect(const std::string& line, bool reconnect);

} // namespace meterlink
