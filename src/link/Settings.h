#pragma once

// The link values remembered between runs: one line in "Settings.SSS" in the
// application's folder (its fields in link/SettingsLine.h). A missing or
// malformed line is replaced by the default line.

#include "link/SettingsLine.h"
#include "session/Session.h"

#include <functional>
#include <string>

namespace meterlink {

// The window title for a family name.
std::string establishTitle(const std::string& name);

// Full path of the settings file in the application's folder.
std::string settingsFilePath(const session::Session& s);

// What the operator is told when the settings file in `folder` (the folder
// the program works in) can be neither read nor written.
std::string settingsCannotSaveText(const std::string& folder);

// Loads and saves the settings file for one run, telling the operator once
// when the file can be neither read nor written.
class SettingsFile {
  public:
    explicit SettingsFile(session::Session& s) : s_(s) {}

    // Sets SettingsLine, MeterType, BaudIdx, ComPort, MeterTypeName and
    // reconnectWhenLost. A
    // missing or malformed file is replaced by the default line (once); when
    // that cannot be done, the default line is used from memory.
    void load();
    // Writes MeterType, BaudIdx and ComPort into positions 1-4 of the file's
    // line, keeping the rest. Returns false when the file could not be written.
    bool save();
    // Writes reconnectWhenLost into position 6 of the file's line, keeping
    // the rest. Returns false when the file could not be written.
    bool saveReconnect();

    bool warned() const { return warned_; }

  private:
    // The file's line (or, when too short, the one in memory) as `update`
    // makes it, written back.
    bool rewrite(const std::function<std::string(const std::string&)>& update);
    void tellCannotSave();

    session::Session& s_;
    bool warned_ = false;
};

} // namespace meterlink
