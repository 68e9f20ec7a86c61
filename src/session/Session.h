#pragma once

// The state the whole program shares, one object per run (tests make their
// own). Fields keep the names the rest of the program knows them by; each
// subsystem owns its group.

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"

#include "console/ConsoleState.h"
#include "memory/MemoryState.h"
#include "nvmfiles/FilesState.h"
#include "readings/ReadingsState.h"

#include "session/Family.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// One exchange on the link: what goes out, what came back.
struct LinkState {
    std::string SendStr; // command without its carriage return
    std::string RcvStr;  // last reply without its carriage return
    std::string TermChar = "\r";
    bool CommFail = false;     // the last receive failed
    bool RawSend = false;      // send with apostrophe escapes, no carriage return
    std::int16_t CharTime = 1; // milliseconds per character at the current rate
    bool HalfDuplex = false;
    int busy = 0; // >0 while an exchange or its pauses are in progress
    // The program is ending: every wait returns at once, every receive
    // fails and nothing more is sent, so any exchange in progress unwinds.
    bool ending = false;
    // A write that puts back what an earlier write of ours changed in the
    // meter, while that change is in force (Get Setup's configuration
    // probe). Closing the link sends it first, even while the program ends,
    // so a meter never keeps a half-done change.
    std::string pendingUndo;
};

// The link values remembered between runs.
struct SettingsState {
    std::int16_t ComPort = 2;
    std::int16_t BaudIdx = 5; // 0-6 into BaudList, 7 for "Unknown"
    std::array<std::string, 7> BaudList{"300", "600", "1200", "2400", "4800", "9600", "19200"};
    std::string SettingsLine;
};

// Who is on the other end.
struct MeterState {
    std::string MeterAddr = "0";      // address character used in commands
    std::string MeterAddrShown = "0"; // address as shown to the operator
    std::int16_t MeterAddrNum = 0;
    std::int16_t MeterType =
        0; // family code: 1 DPM, 2 weight meter, 3 counter after identification
    std::string MeterTypeName;
    std::int16_t MeterVersion = 0;
    bool HasVFCurve = false;
    bool PortFail = false;
    bool MultiDrop = false;
    bool DirectOpen = false;

    Family family() const { return familyOf(MeterType); }
};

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

    std::string appFolder = "."; // the application's own folder (made current at start-up)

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
