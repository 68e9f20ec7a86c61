#pragma once

// The state the whole program shares, one object per run (tests make their
// own). Fields keep the names the rest of the program knows them by; each
// subsystem owns its group.

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"

#include "session/ConsoleState.h"
#include "session/FilesState.h"
#include "session/LinkState.h"
#include "session/MemoryState.h"
#include "session/MeterState.h"
#include "session/ReadingsState.h"
#include "session/SettingsState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace session {

// Colours as 0xRRGGBB.
struct Colours {
    std::uint32_t ClrBlack = 0x000000;
    std::uint32_t ClrDarkRed = 0x800000;
    std::uint32_t ClrLightYellow = 0xFFFFE0;
    std::uint32_t ClrSilver = 0xC0C0C0;
    std::uint32_t ClrRed = 0xFF0000;
    std::uint32_t ClrGrey = 0x808080;
    std::uint32_t ClrWhite = 0xFFFFFF;
    std::uint32_t ClrGreen = 0x00FF00;
    std::uint32_t ClrLightGreen = 0xC0FFC0;
};

struct Session {
    Session(platform::SerialPort& port, platform::Clock& clk, platform::EventPump& pmp,
            platform::Dialogs& dlg)
        : LinkPort(port), clock(clk), pump(pmp), dialogs(dlg) {}

    platform::SerialPort& LinkPort;
    platform::Clock& clock;
    platform::EventPump& pump;
    platform::Dialogs& dialogs;

    // The folder the program works in (settings file, ports/, file names typed
    // without a folder), made current at start-up: its own folder, or for an
    // installed copy the user's configuration folder.
    std::string appFolder = ".";
    std::string helpFolder; // where the help files are read (empty: appFolder)

    LinkState link;
    SettingsState settings;
    MeterState meter;
    Colours colours;
    MemoryState memory;
    ReadingsState readings;
    ConsoleState console;
    FilesState files;

    // Identification asks the operator for the meter type through these,
    // so the link layer needs no window of the application's.
    std::function<void()> chooseMeterTypeModal; // blocks until a choice (or close)
    std::function<void()> offerMeterType;       // shows the choice without blocking
    // The one way the run ends (Exit, Quit, a close box, a signal): set by
    // the application; a feature that was asked to let the run end once it
    // is done calls it.
    std::function<void()> endProgram;
};

} // namespace session
