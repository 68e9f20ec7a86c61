#include "platform/PortTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace platform {

std::string devicePathFor(int portNumber, const std::string& portsFolder) {
    const QString link =
        QString::fromStdString(portsFolder) + QStringLiteral("/COM%1").arg(portNumber);
    if (QFileInfo::exists(link) || QFileInfo(link).isSymLink()) return link.toStdString();
#ifdef Q_OS_WIN
    return "COM" + std::to_string(portNumber);
#else
    // Fixed table: the same number always means the same device.
    //   1-8   /dev/ttyUSB0-7   (USB serial adapters)
    //   9-16  /dev/ttyACM0-7   (USB modem-class adapters)
    //   17-48 /dev/ttyS0-31    (built-in ports)
    if (portNumber >= 1 && portNumber <= 8) return "/dev/ttyUSB" + std::to_string(portNumber - 1);
    if (portNumber >= 9 && portNumber <= 16) return "/dev/ttyACM" + std::to_string(portNumber - 9);
    if (portNumber >= 17 && portNumber <= 48) return "/dev/ttyS" + std::to_string(portNumber - 17);
    return {};
#endif
}

namespace {

// An address file is one short line; anything longer is not one.
constexpr std::uintmax_t kLongestAddressFile = 256;

bool looksLikeAddress(const std::string& s) {
    return s.rfind("rfc2217://", 0) == 0 || s.rfind("tcp://", 0) == 0;
}

PortTarget addressTarget(const std::string& text, const std::string& from) {
    PortTarget t;
    t.address = parseNetworkAddress(text);
    if (t.address) {
        t.kind = PortTarget::Kind::Network;
        t.text = t.address->text();
    } else {
        t.kind = PortTarget::Kind::BadAddress;
        t.text = from;
        t.why = from + " holds no network address (rfc2217://HOST:PORT or tcp://HOST:PORT)";
    }
    return t;
}

} // namespace

PortTarget portTargetFor(int portNumber, const std::string& portsFolder) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(portsFolder) / ("COM" + std::to_string(portNumber));
    std::error_code ec;
    // A link to a device is not a regular file; a text file (or a link to
    // one) holds an address.
    if (!portsFolder.empty() && fs::is_regular_file(file, ec)) {
        // Read no more than an address file can hold, whatever size the
        // file claims (a file of the system's may claim none and never end).
        std::ifstream in(file, std::ios::binary);
        std::string head(kLongestAddressFile + 1, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(std::size_t(in.gcount()));
        if (head.size() > kLongestAddressFile) return addressTarget({}, file.string());
        return addressTarget(head.substr(0, head.find('\n')), file.string());
    }
    PortTarget t;
    t.text = devicePathFor(portNumber, portsFolder);
    return t;
}

std::optional<int> portNumberIn(const std::string& argument) {
    const bool digits =
        !argument.empty() &&
        std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || argument.size() >= 6) return std::nullopt;
    return std::stoi(argument);
}

PortTarget portTargetForArgument(const std::string& argument, const std::string& portsFolder) {
    if (const auto number = portNumberIn(argument)) return portTargetFor(*number, portsFolder);
    if (looksLikeAddress(argument)) return addressTarget(argument, argument);
    PortTarget t;
    t.text = argument;
    return t;
}

std::vector<ListedPort> listPorts(const std::string& portsFolder) {
    std::vector<int> numbers;
    for (int n = 1; n <= 9; ++n)
        numbers.push_back(n);
    std::vector<int> more;
    const QDir folder(QFile::decodeName(portsFolder.c_str()));
    for (const QString& name : folder.entryList({"COM*"}, QDir::AllEntries | QDir::System)) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        if (ok && n >= 10 && QStringLiteral("COM%1").arg(n) == name) more.push_back(n);
    }
    std::sort(more.begin(), more.end());
    numbers.insert(numbers.end(), more.begin(), more.end());

    std::vector<ListedPort> ports;
    for (const int n : numbers) {
        ListedPort p;
        p.number = n;
        p.device = portTargetFor(n, portsFolder).text;
        p.present = !p.device.empty() && QFileInfo::exists(QFile::decodeName(p.device.c_str()));
        ports.push_back(p);
    }
    return ports;
}

} // namespace platform
