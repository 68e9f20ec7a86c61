#pragma once

// The link values remembered between runs: one line in "Settings.SSS" in the
// application's folder. Positions, counted from 1:
//   1    meter family, one decimal digit
//   2    baud-rate index "0"-"6"
//   3-4  port number, two decimal digits
//   5    one further character, carried unchanged by every write
// A missing or malformed line is replaced by the default line.

#include "session/Session.h"

#include <cstdint>
#include <string>

inline constexpr const char* kSettingsFileName = "Settings.SSS";
inline constexpr const char* kDefaultSettingsLine = "15021";

struct SettingsLineValues {
    std::int16_t meterType = 0; // family digit, 0 when position 1 is not a digit
    std::int16_t baudIdx = 0;   // 0-6
    std::int16_t comPort = 0;
    bool usable = false; // false: port 0 or baud digit outside "0"-"6"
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

// The window title for a family name.
std::string establishTitle(const std::string& name);

// Full path of the settings file in the application's folder.
std::string settingsFilePath(const Session& s);

// What the operator is told when the settings file in `folder` (the folder
// the program works in) can be neither read nor written.
std::string settingsCannotSaveText(const std::string& folder);

// Loads and saves the settings file for one run, telling the operator once
// when the file can be neither read nor written.
class SettingsFile {
  public:
    explicit SettingsFile(Session& s) : s_(s) {}

    // Sets SettingsLine, MeterType, BaudIdx, ComPort and MeterTypeName. A
    // missing or malformed file is replaced by the default line (once); when
    // that cannot be done, the default line is used from memory.
    void load();
    // Writes MeterType, BaudIdx and ComPort into positions 1-4 of the file's
    // line, keeping the rest. Returns false when the file could not be written.
    bool save();

    bool warned() const { return warned_; }

  private:
    void tellCannotSave();

    Session& s_;
    bool warned_ = false;
};
