#include "cli/Commands.h"

#include "cli/Output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace cli {

int runPorts(Context& c) {
    std::vector<PortEntry> ports;
    const auto entry = [&](int n) {
        PortEntry p;
        p.number = n;
        p.device = c.s.LinkPort.deviceFor(n);
        p.present = !p.device.empty() && QFileInfo::exists(QFile::decodeName(p.device.c_str()));
        ports.push_back(p);
    };
    for (int n = 1; n <= 9; ++n)
        entry(n);
    // Links of higher numbers in the ports folder: the program reaches
    // them under "Other Com Port".
    std::vector<int> more;
    const QDir folder(QFile::decodeName(c.o.portsFolder.c_str()));
    for (const QString& name : folder.entryList({"COM*"}, QDir::AllEntries | QDir::System)) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        if (ok && n >= 10 && QStringLiteral("COM%1").arg(n) == name) more.push_back(n);
    }
    std::sort(more.begin(), more.end());
    for (const int n : more)
        entry(n);
    c.io.out << (c.o.json ? portsJson(ports) : portsText(ports)) << std::flush;
    return kOk;
}

} // namespace cli
