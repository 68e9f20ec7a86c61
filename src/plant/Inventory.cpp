/*
 * Reads and checks a meter inventory written in YAML. The result is an Inventory, or an
 * InventoryError thrown at the first fault. parseInventory checks the top-level keys first, then
 * applies any defaults to a template meter. Each meter starts as a copy of that template, gets its
 * name, then its other keys, and must end with a port. checkTogether then checks rules that span
 * meters. A Where object carries the file name and the current subject, so every message has the
 * form "FILE line N: SUBJECT: TEXT". readInventory adds a size-capped file read in front of the
 * parser, and byPort groups the checked meters for the readers.
 */
#include "plant/Inventory.h"

#include "platform/NetworkAddress.h"
#include "platform/TextFiles.h"
#include "session/SettingsState.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace plant {

namespace {

// An inventory is a few kilobytes; a file far beyond that is not one.
constexpr std::size_t kMaxInventoryBytes = 4 * 1024 * 1024;
// A name becomes an MQTT topic level and a file name, so its length is capped.
constexpr std::size_t kMaxNameLength = 64;

// This text is used only in messages, and it must list the same keys as the meterKeys set in
// parseInventory.
const char* const kMeterKeys = "name, port, baud, bus, address, read, scale, unit";

// A value as a message quotes it: what the file holds, with any control
// character shown as '?', so a message never moves the terminal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // For example, a tab or an escape character in a value shows as '?', and printable characters
    // pass through unchanged.
    for (const char ch : text)
        out += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F ? '?' : ch;
    return out + "\"";
}

int lineOf(const YAML::Node& node) {
    return std::max(1, node.Mark().line + 1);
}

// Says where a fault is: the file, the line, the meter when there is one.
class Where {
  public:
    // fileName_ is held by reference, so a Where must not outlive the string it was given.
    // parseInventory passes the inventory's own fileName, which lives while parsing.
    Where(const std::string& fileName, std::string subject)
        : fileName_(fileName), subject_(std::move(subject)) {}
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    [[noreturn]] void fail(int line, const std::string& text) const {
        std::string words = fileName_ + " line " + std::to_string(line) + ": ";
        if (!subject_.empty()) words += subject_ + ": ";
        throw InventoryError(words + text);
    }

  private:
    const std::string& fileName_;
    std::string subject_;
};

std::string scalarOf(const YAML::Node& value, const std::string& key, const Where& where) {
    // A list or map given where a single value is expected is refused at the value's own line.
    if (!value.IsScalar()) where.fail(lineOf(value), key + ": must be a single value");
    return value.Scalar();
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<double> numberIn(const std::string& text) {
    // The length cap bounds the input to strtod. The whole text must be used, without ERANGE, and
    // the result must be finite. So "5s", "1e999" and "nan" are all refused.
    if (text.empty() || text.size() > 32) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool validName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

// A port as meterctl's --port takes it: a port number, a device path, or a
// network serial server's address.
bool validPort(const std::string& port) {
    // Digits-only text is a port number from 1 to 32767. Text longer than 5 digits becomes 0
    // before strtol can overflow, so "0", "40000" and "123456" are all refused.
    if (allDigits(port)) {
        const long n = port.size() <= 5 ? std::strtol(port.c_str(), nullptr, 10) : 0;
        return n >= 1 && n <= 32767;
    }
    // Text containing "://" must parse as a network address. Any other text needs a '/' to count
    // as a device path, so a bare "ttyUSB0" is refused.
    if (port.find("://") != std::string::npos)
        return platform::parseNetworkAddress(port).has_value();
    return port.find('/') != std::string::npos;
}

const std::vector<std::string>& rates() {
    // Built once on first call, from the session's baud list. Accepted rates must match an entry's
    // text exactly, for example "19200".
    static const session::SettingsState settings;
    static const std::vector<std::string> list(settings.BaudList.begin(), settings.BaudList.end());
    return list;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

// One key of a meter (or of the defaults) onto `m`.
void applyKey(const std::string& key, const YAML::Node& value, InventoryMeter& m,
              const Where& where) {
    const int line = lineOf(value);
    // Every key is read as a single scalar first, so a list under any key is refused the same way.
    const std::string text = scalarOf(value, key, where);
    if (key == "name") {
        if (!validName(text))
            where.fail(line, "name: " + quoted(text) +
                                 " must be 1-64 letters, digits, '-' or '_' (it names the "
                                 "meter's topic and files)");
        m.name = text;
    } else if (key == "port") {
        if (!validPort(text))
            where.fail(line, "port: " + quoted(text) +
                                 " is not a port number (1-32767), a device path, "
                                 "rfc2217://HOST:PORT or tcp://HOST:PORT");
        m.port = text;
    } else if (key == "baud") {
        const auto& list = rates();
        if (std::find(list.begin(), list.end(), text) == list.end())
            where.fail(line, "baud: " + quoted(text) + " is not one of " + joined(list));
        // atoi cannot fail here, because the text already matched a listed rate.
        m.baud = std::atoi(text.c_str());
    } else if (key == "bus") {
        if (text == "rs232")
            m.bus = cli::BusKind::Rs232;
        else if (text == "rs485")
            m.bus = cli::BusKind::Rs485;
        else if (text == "rs485-half")
            m.bus = cli::BusKind::Rs485Half;
        else
            where.fail(line, "bus: " + quoted(text) + " is not one of rs232, rs485, rs485-half");
    } else if (key == "address") {
        // At most two digits are parsed: "07" gives 7, while "100" becomes -1 and is refused.
        const long a = allDigits(text) && text.size() <= 2 ? std::atol(text.c_str()) : -1;
        if (a < 0 || a > 31)
            where.fail(line, "address: " + quoted(text) + " is not a whole number from 0 to 31");
        m.address = int(a);
    } else if (key == "read") {
        if (text == "stream") {
            m.read = ReadMode::Stream;
            // Switching to stream clears any poll interval, for example one inherited from the
            // defaults.
            m.pollSeconds = 0;
        } else {
            const std::optional<double> seconds =
                text.rfind("poll ", 0) == 0 ? numberIn(text.substr(5)) : std::nullopt;
            if (!seconds || *seconds <= 0 || *seconds > 86400)
                where.fail(line, "read: " + quoted(text) +
                                     " is not stream or \"poll SECONDS\" (above 0, at most "
                                     "86400; e.g. poll 5)");
            m.read = ReadMode::Poll;
            m.pollSeconds = *seconds;
        }
    } else if (key == "scale") {
        const std::optional<double> scale = numberIn(text);
        if (!scale) where.fail(line, "scale: " + quoted(text) + " is not a number");
        m.scale = scale;
    } else if (key == "unit") {
        // The unit is taken as any scalar text, with no further check.
        m.unit = text;
    }
}

// The keys of a map, each once, in file order; unknown keys refused.
std::vector<std::pair<std::string, YAML::Node>>
keysOf(const YAML::Node& map, const std::set<std::string>& known, const std::string& listed,
       const std::string& what, const Where& where) {
    // Each entry keeps its node, so callers apply keys in the order they appear in the file.
    std::vector<std::pair<std::string, YAML::Node>> out;
    std::map<std::string, int> seen;
    for (const auto& kv : map) {
        // A key that is not a scalar is treated as "", which is never a known key, so it is
        // refused as "".
        const std::string key = kv.first.IsScalar() ? kv.first.Scalar() : "";
        const int line = lineOf(kv.first);
        if (!known.count(key))
            where.fail(line, quoted(key) + " is not a key of " + what + " (" + listed + ")");
        if (const auto it = seen.find(key); it != seen.end())
            where.fail(line,
                       key + ": is given twice (first on line " + std::to_string(it->second) + ")");
        // Each key's first line is remembered, so a repeat can say where it was first given.
        seen[key] = line;
        out.emplace_back(key, kv.second);
    }
    return out;
}

// Faults between meters: a name twice, a port and address twice, meters on
// one port that cannot share it.
void checkTogether(const Inventory& inv) {
    // Both maps hold pointers into inv.meters, which stays unchanged while they are used.
    std::map<std::string, const InventoryMeter*> names;
    std::map<std::string, const InventoryMeter*> firstOnPort;
    for (const InventoryMeter& m : inv.meters) {
        const Where where(inv.fileName, "meter " + quoted(m.name));
        const auto otherLine = [](const InventoryMeter* o) {
            return "meter " + quoted(o->name) + " (line " + std::to_string(o->line) + ")";
        };
        // Only the later of two meters with the same name is refused, and the message cites the
        // earlier meter's line.
        if (const auto it = names.find(m.name); it != names.end())
            where.fail(m.line, "name: " + quoted(m.name) +
                                   " is already the name of the meter on line " +
                                   std::to_string(it->second->line));
        names[m.name] = &m;
        const auto first = firstOnPort.find(m.port);
        // The first meter on a port has nothing to be compared with, so it is only recorded.
        if (first == firstOnPort.end()) {
            firstOnPort[m.port] = &m;
            continue;
        }
        // The loop breaks on reaching m, so m is compared only with meters earlier in the file on
        // the same port. For example, with A (port 2, address 1) followed by B (port 2, address
        // 1), B fails here.
        for (const InventoryMeter& o : inv.meters) {
            if (&o == &m) break;
            if (o.port != m.port) continue;
            if (o.address == m.address)
                where.fail(m.line, "port " + quoted(m.port) + " and address " +
                                       std::to_string(m.address) + " are already " + otherLine(&o));
            if (o.read == ReadMode::Stream || m.read == ReadMode::Stream)
                where.fail(m.line, "read: a streaming meter has its port to itself, and " +
                                       otherLine(&o) + " is on port " + quoted(m.port) +
                                       " too: meters sharing a port are polled (read: poll 5)");
            // Address 0 means the meter is alone on its line, so it cannot be used on a shared
            // port.
            if (o.address == 0 || m.address == 0)
                where.fail(m.line, "address: 0 stands for the only meter on the line, and " +
                                       otherLine(&o) + " is on port " + quoted(m.port) +
                                       " too: give each meter of a bus its address");
        }
        // A shared port has one baud rate and one bus type, so every later meter must match the
        // first.
        const InventoryMeter& f = *first->second;
        if (f.baud != m.baud)
            where.fail(m.line, "baud: " + std::to_string(m.baud) + " differs from the " +
                                   std::to_string(f.baud) + " of " + otherLine(&f) +
                                   " on the same port");
        if (f.bus != m.bus)
            where.fail(m.line, "bus: " + busText(m.bus) + " differs from the " + busText(f.bus) +
                                   " of " + otherLine(&f) + " on the same port");
    }
}

} // namespace

std::string busText(cli::BusKind bus) {
    // Rs232 falls out of the switch to the final return, which also covers any other value.
    switch (bus) {
    case cli::BusKind::Rs485:
        return "rs485";
    case cli::BusKind::Rs485Half:
        return "rs485-half";
    case cli::BusKind::Rs232:
        break;
    }
    return "rs232";
}

std::vector<std::vector<const InventoryMeter*>> byPort(const Inventory& inventory) {
    std::vector<std::vector<const InventoryMeter*>> groups;
    // Groups appear in the order of each port's first use. With ports 2, 3, 2 the result is [[m1,
    // m3], [m2]]. The pointers point into `inventory`, which must outlive the groups.
    for (const InventoryMeter& m : inventory.meters) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.front()->port == m.port; });
        if (it == groups.end())
            groups.push_back({&m});
        else
            it->push_back(&m);
    }
    return groups;
}

Inventory parseInventory(const std::string& text, const std::string& fileName) {
    Inventory inv;
    inv.fileName = fileName;
    // This Where has an empty subject, so top-level messages name only the file and line.
    Where where(inv.fileName, "");
    YAML::Node root;
    try {
        // YAML syntax errors are turned into InventoryError at the parser's line, plus 1.
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        where.fail(e.mark.line + 1, "not a YAML file: " + e.msg);
    }
    if (!root.IsMap())
        where.fail(root.IsDefined() && !root.IsNull() ? lineOf(root) : 1,
                   "an inventory is a map with meters: (and defaults:)");

    static const std::set<std::string> meterKeys = {"name",    "port", "baud",  "bus",
                                                    "address", "read", "scale", "unit"};
    // The defaults accept every meter key except name, since a name must be unique to each meter.
    std::set<std::string> defaultKeys = meterKeys;
    defaultKeys.erase("name");

    InventoryMeter defaults;
    YAML::Node meters;
    bool hasMeters = false;
    for (const auto& [key, value] :
         keysOf(root, {"defaults", "meters"}, "defaults, meters", "an inventory", where)) {
        if (key == "meters") {
            meters = value;
            hasMeters = true;
            continue;
        }
        // A bare "defaults:" with no value is allowed and changes nothing.
        if (value.IsNull()) continue;
        Where inDefaults(inv.fileName, "defaults");
        if (!value.IsMap())
            inDefaults.fail(lineOf(value),
                            "must be a map of keys of a meter (" + std::string(kMeterKeys) + ")");
        for (const auto& [k, v] :
             keysOf(value, defaultKeys, "port, baud, bus, address, read, scale, unit",
                    "the defaults", inDefaults))
            applyKey(k, v, defaults, inDefaults);
    }
    if (!hasMeters) where.fail(lineOf(root), "meters: is missing");
    if (!meters.IsSequence() || meters.size() == 0)
        where.fail(lineOf(meters), "meters: must be a list of one meter or more");

    int number = 0;
    for (const YAML::Node& node : meters) {
        ++number;
        Where inMeter(inv.fileName, "meter " + std::to_string(number));
        if (!node.IsMap())
            inMeter.fail(lineOf(node), "must be a map of keys (" + std::string(kMeterKeys) + ")");
        // Each meter starts from the defaults, so its own keys override them key by key.
        InventoryMeter m = defaults;
        m.name.clear();
        m.line = lineOf(node);
        const auto keys = keysOf(node, meterKeys, kMeterKeys, "a meter", inMeter);
        // The name first, so every later message names the meter.
        for (const auto& [k, v] : keys)
            if (k == "name") {
                applyKey(k, v, m, inMeter);
                inMeter.setSubject("meter " + quoted(m.name));
            }
        if (m.name.empty()) inMeter.fail(m.line, "name: is missing");
        for (const auto& [k, v] : keys)
            if (k != "name") applyKey(k, v, m, inMeter);
        // The port is checked after defaults and own keys, so it may come from either.
        if (m.port.empty()) inMeter.fail(m.line, "port: is missing");
        inv.meters.push_back(std::move(m));
    }
    // Rules that span meters run only once every meter has passed its own checks.
    checkTogether(inv);
    return inv;
}

Inventory readInventory(const std::string& path) {
    // The file is read with a 4 MB cap, and each failure status is turned into its own message.
    const platform::FileRead read = platform::readTextFile(path, kMaxInventoryBytes);
    const std::string name = platform::nameForMessage(path);
    switch (read.status) {
    case platform::ReadStatus::Read:
        break;
    case platform::ReadStatus::NotFound:
        throw InventoryError(name + ": cannot be opened (no such file, or not readable)");
    case platform::ReadStatus::Folder:
        throw InventoryError(name + ": is a folder, not an inventory file");
    case platform::ReadStatus::NotAFile:
        throw InventoryError(name + ": is not a regular file");
    case platform::ReadStatus::TooLarge:
        throw InventoryError(name + ": is too large for an inventory (more than 4 MB)");
    case platform::ReadStatus::CannotRead:
        throw InventoryError(name + ": cannot be read");
    }
    // Parsing uses the display name, so its messages name the file the same way.
    return parseInventory(read.bytes, name);
}

} // namespace plant
