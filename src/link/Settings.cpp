#include "link/Settings.h"

#include "platform/TextFiles.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace meterlink {

using session::Session;

namespace {

// The line holds five characters; whatever a first line brings beyond this
// is not read.
constexpr std::size_t kLineLimit = 4096;

// Only a plain file is the settings file: opening a FIFO or a device would
// block or read without end.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The first line of the file (at most kLineLimit characters), without its
// line end; nothing when the file is not a regular file or cannot be read.
// An empty file gives an empty line.
std::optional<std::string> readFirstLine(const std::string& path) {
    if (!isRegularFile(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    std::string line;
    char c;
    while (line.size() < kLineLimit && in.get(c)) {
        if (c == '\r' || c == '\n') break;
        line += c;
    }
    if (in.bad()) return std::nullopt;
    return line;
}

bool writeLine(const std::string& path, const std::string& line) {
    // Something that is there but is no plain file is left alone.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !isRegularFile(path))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    out << line << "\r\n";
    out.close();
    return !out.fail();
}

} // namespace

std::string establishTitle(const std::string& name) {
    const std::string base = "Establish Communications";
    return name.empty() ? base : base + " " + name;
}

std::string settingsFilePath(const Session& s) {
    std::string folder = s.appFolder.empty() ? std::string(".") : s.appFolder;
    if (folder.back() != '/') folder += '/';
    return folder + kSettingsFileName;
}

void SettingsFile::load() {
    const std::string path = settingsFilePath(s_);
    std::optional<std::string> line = readFirstLine(path);
    SettingsLineValues v;
    if (line) v = parseSettingsLine(*line);
    if (!line || !v.usable) {
        // Replace the file with the default line and read it back, once. A
        // folder we cannot write leaves us on the default line in memory.
        line = writeLine(path, kDefaultSettingsLine) ? readFirstLine(path) : std::nullopt;
        if (line) v = parseSettingsLine(*line);
        if (!line || !v.usable) {
            line = kDefaultSettingsLine;
            v = parseSettingsLine(*line);
            tellCannotSave();
        }
    }
    auto& st = s_.settings;
    st.SettingsLine = *line;
    s_.meter.MeterType = v.meterType;
    st.BaudIdx = v.baudIdx;
    st.ComPort = v.comPort;
    s_.meter.MeterTypeName = settingsFamilyName(v.meterType);
    st.reconnectWhenLost = v.reconnect;
}

bool SettingsFile::save() {
    const auto& st = s_.settings;
    return rewrite([&](const std::string& base) {
        return updatedSettingsLine(base, s_.meter.MeterType, st.BaudIdx, st.ComPort);
    });
}

bool SettingsFile::saveReconnect() {
    return rewrite([this](const std::string& base) {
        return settingsLineWithReconnect(base, s_.settings.reconnectWhenLost);
    });
}

bool SettingsFile::rewrite(const std::function<std::string(const std::string&)>& update) {
    const std::string path = settingsFilePath(s_);
    auto& st = s_.settings;
    const std::optional<std::string> line = readFirstLine(path);
    // A line too short to hold the fields (edited meanwhile) gives way to the one in memory.
    const std::string& base = (line && line->size() >= 4) ? *line : st.SettingsLine;
    st.SettingsLine = update(base);
    if (writeLine(path, st.SettingsLine)) return true;
    tellCannotSave();
    return false;
}

std::string settingsCannotSaveText(const std::string& folder) {
    return "Settings cannot be saved: " + std::string(kSettingsFileName) + " in " + folder +
           " can be neither read nor written. The program runs on the default settings.";
}

void SettingsFile::tellCannotSave() {
    if (warned_) return;
    warned_ = true;
    // The folder in use, in full: an installed copy works in the user's
    // configuration folder, a copy of its own beside the program.
    std::error_code ec;
    const bool here = s_.appFolder.empty() || s_.appFolder == ".";
    const std::filesystem::path folder =
        here ? std::filesystem::current_path(ec) : std::filesystem::absolute(s_.appFolder, ec);
    s_.dialogs.message(
        settingsCannotSaveText(platform::nameForMessage(ec ? s_.appFolder : folder.string())),
        "Open Error", platform::Buttons::Ok, platform::Icon::Exclamation);
}

} // namespace meterlink
