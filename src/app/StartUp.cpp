/*
 * Two start-up helpers. One makes a folder current and stores the resulting absolute path in the
 * session. The other scans the arguments after the program's name for the traffic-log file.
 */
#include "app/StartUp.h"

#include <QDir>

namespace app {

using session::Session;

bool makeAppFolderCurrent(Session& s, const QString& folder) {
    if (!QDir::setCurrent(folder)) return false;
    s.appFolder = QDir::currentPath().toStdString();
    return true;
}

std::optional<std::string> trafficLogOption(const QStringList& arguments) {
    const QString flag = QStringLiteral("--traffic-log");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // A bare flag given as the last argument has no value, so it is skipped.
        if (a == flag && i + 1 < arguments.size()) return arguments[i + 1].toStdString();
        if (a.startsWith(flag + "=") && a.size() > flag.size() + 1)
            return a.mid(flag.size() + 1).toStdString();
    }
    return std::nullopt;
}

} // namespace app
