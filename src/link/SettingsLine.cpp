/*
 * Converts between the settings line's text and its field values, without touching the file or the
 * session. parseSettingsLine reads positions 1 to 6 into SettingsLineValues, falling back to the
 * struct's defaults where a position is missing or out of range. updatedSettingsLine rewrites
 * positions 1 to 4 and settingsLineWithReconnect rewrites position 6; both keep every other
 * character of the line as it was.
 */
#include "link/SettingsLine.h"

#include "link/Protocol.h"

namespace meterlink {

SettingsLineValues parseSettingsLine(const std::string& line) {
    SettingsLineValues v;
    if (!line.empty() && line[0] >= '0' && line[0] <= '9')
        v.meterType = std::int16_t(line[0] - '0');
    const bool baudOk = line.size() >= 2 && line[1] >= '0' && line[1] <= '6';
    if (baudOk) v.baudIdx = std::int16_t(line[1] - '0');
    if (line.size() >= 3) v.comPort = std::int16_t(leadingDecimal(line.substr(2, 2)));
    // A baud digit of 7 to 9 or a port of 0 leaves the values parsed but marks the line unusable.
    v.usable = baudOk && v.comPort != 0;
    v.reconnect = !(line.size() >= 6 && line[5] == '0');
    return v;
}

std::string settingsFamilyName(int digit) {
    switch (digit) {
    case 0:
        return "Unknown";
    case 1:
        return "DPM";
    case 2:
        return "Weight Meter";
    case 3:
        return "Counter";
    case 8:
        return "Zeblin HH";
    default:
        return "";
    }
}

std::string updatedSettingsLine(const std::string& line, std::int16_t meterType,
                                std::int16_t baudIdx, std::int16_t comPort) {
    std::string fields;
    fields += (meterType >= 0 && meterType <= 9) ? char('0' + meterType) : '0';
    // Only the last decimal digit is kept, so position 2 stays one character: baudIdx 12 gives
    // '2'.
    fields += std::to_string(baudIdx).back();
    const std::string port = "0" + std::to_string(comPort);
    // The port is zero-padded and cut to its last two digits: 7 gives "07", and 123 gives "0123",
    // then "23".
    fields += port.substr(port.size() - 2);

    std::string out = line;
    if (out.size() < fields.size()) out.resize(fields.size(), ' ');
    out.replace(0, fields.size(), fields);
    return out;
}

std::string settingsLineWithReconnect(const std::string& line, bool reconnect) {
    const std::string fill = kDefaultSettingsLine;
    std::string out = line;
    // Missing positions are taken from the default line, so "15" becomes "15021" and position 5
    // gets a value before position 6 is set.
    if (out.size() < fill.size()) out += fill.substr(out.size());
    if (out.size() < 6) out.resize(6);
    out[5] = reconnect ? '1' : '0';
    return out;
}

} // namespace meterlink
