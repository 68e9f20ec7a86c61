#include "app/StartUp.h"

#include <QDir>

void InitSharedState(Session& s) {
    s.memory.RamHeld = 0;
    s.meter.DirectOpen = 0;
    s.meter.MeterVersion = 0;

    s.settings.BaudList = {"300", "600", "1200", "2400", "4800", "9600", "19200"};
    s.link.TermChar = std::string(1, '\x0D');

    auto& c = s.colours;
    c.ClrWhite = 0xFFFFFF;
    c.ClrLightYellow = 0xFFFFE0;
    c.ClrSilver = 0xC0C0C0;
    c.ClrGrey = 0x808080;
    c.ClrBlack = 0x000000;
    c.ClrRed = 0xFF0000;
    c.ClrDarkRed = 0x800000;
    c.ClrGreen = 0x00FF00;
    c.ClrLightGreen = 0xC0FFC0;
}

bool MakeAppFolderCurrent(Session& s, const QString& folder) {
    if (!QDir::setCurrent(folder)) return false;
    s.appFolder = QDir::currentPath().toStdString();
    return true;
}
