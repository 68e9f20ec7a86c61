#include "app/StartUp.h"

#include <QDir>

bool makeAppFolderCurrent(Session& s, const QString& folder) {
    if (!QDir::setCurrent(folder)) return false;
    s.appFolder = QDir::currentPath().toStdString();
    return true;
}
