#pragma once

// The main menu's menus and entries as one table: MainMenuWindow builds its
// menu bar from it, and the wiring (MenuFeatures and friends) names an entry
// by its MenuEntry, so an entry cannot be wired under a mistyped name.
//
// A new entry is one value of MenuEntry, one row of kMenuEntries in the same
// place, and its wiring.

#include <array>
#include <cstddef>

namespace app {

// Where an entry goes: the menu bar itself or one of its menus.
enum class Menu {
    Bar,
    File,
    Meter,
    Resets,
    Readings,
    Memory,
    NonVolatile, // under Memory
    RemoteDisplay,
    Jumpers,
    NvmFile,
    Tools,
};

struct MenuRow {
    Menu menu;
    Menu parent;
    const char* name; // the control name tests and the program find it by
    const char* caption;
};

// Every menu but the bar. A menu takes its place in its parent where its
// first entry comes in kMenuEntries.
inline constexpr auto kMenus = std::to_array<MenuRow>({
    {Menu::File, Menu::Bar, "mnuFile", "&File"},
    {Menu::Meter, Menu::Bar, "mnuMeterSetup", "&Meter"},
    {Menu::Resets, Menu::Bar, "mnuResets", "Re&sets"},
    {Menu::Readings, Menu::Bar, "mnuMRdgs", "&Readings"},
    {Menu::Memory, Menu::Bar, "mnuMemory", "&Memory"},
    {Menu::NonVolatile, Menu::Memory, "mnuNVMem", "&Non-Volatile"},
    {Menu::RemoteDisplay, Menu::Bar, "mnuRmtDspy", "Remote &Display"},
    {Menu::Jumpers, Menu::Bar, "mnuJmps", "&Jumpers"},
    {Menu::NvmFile, Menu::Bar, "mnuNVMFile", "&NVMFile"},
    {Menu::Tools, Menu::Bar, "mnuTools", "&Tools"},
});

// The entries, in the order they stand in the menus.
enum class MenuEntry {
    Exit,
    GetSetup,
    ResetMeter,
    ResetFunction,
    ResetLatchedAlarms,
    ResetPeak,
    ResetRemoteDisplay,
    Latest,
    Peak,
    List,
    Plot,
    Graph,
    Display,
    MainNv,
    CustomCurve,
    SendCustomCurve,
    VfCustomCurve,
    SendVfCustomCurve,
    Ram,
    RemoteModes0B,
    RemoteModeC,
    CustomCommand,
    Jumpers,
    JumpersRevF,
    MeterToFile,
    FileToMeter,
    TedsTest,
    RecordReadings,
    TrafficView,
    SaveTableCsv,
    ReconnectWhenLost,
};

enum EntryFlag : unsigned {
    kPlain = 0,
    kCheckable = 1,   // a tick entry
    kVfCurveOnly = 2, // offered only for a counter with a VF curve (hidden till then)
};

struct MenuEntryRow {
    MenuEntry entry;
    Menu menu;
    const char* name; // the control name tests and the program find it by
    const char* caption;
    const char* shortcut = nullptr; // a key sequence ("Ctrl+R"), where the entry has one
    unsigned flags = kPlain;
};

inline constexpr auto kMenuEntries = std::to_array<MenuEntryRow>({
    {MenuEntry::Exit, Menu::File, "mnuExit", "E&xit"},
    {MenuEntry::GetSetup, Menu::Meter, "mnuGet", "&Get Setup"},
    {MenuEntry::ResetMeter, Menu::Resets, "mnuMeterReset", "Me&ter"},
    {MenuEntry::ResetFunction, Menu::Resets, "mnuFunction", "&Function"},
    {MenuEntry::ResetLatchedAlarms, Menu::Resets, "mnuLatched", "&Latched Alarms"},
    {MenuEntry::ResetPeak, Menu::Resets, "mnuPeakReset", "&Peak"},
    {MenuEntry::ResetRemoteDisplay, Menu::Resets, "mnuRemote", "Remote Display"},
    {MenuEntry::Latest, Menu::Readings, "mnuLatest", "L&atest"},
    {MenuEntry::Peak, Menu::Readings, "mnuPeak", "Pea&k"},
    {MenuEntry::List, Menu::Readings, "mnuList", "&List"},
    {MenuEntry::Plot, Menu::Readings, "mnuPlot", "&Plot"},
    {MenuEntry::Graph, Menu::Readings, "mnuGraph", "&Graph"},
    {MenuEntry::Display, Menu::Readings, "mnuDisplay", "&Display"},
    {MenuEntry::MainNv, Menu::NonVolatile, "mnuMainNVM", "&Main"},
    {MenuEntry::CustomCurve, Menu::NonVolatile, "mnuCCNVM", "C&ustom Curve"},
    {MenuEntry::SendCustomCurve, Menu::NonVolatile, "mnuSendCC", "&Send Custom Curve"},
    {MenuEntry::VfCustomCurve, Menu::NonVolatile, "mnuVFCC", "V&F Custom Curve", nullptr,
     kVfCurveOnly},
    {MenuEntry::SendVfCustomCurve, Menu::NonVolatile, "mnuSendVFCC", "Send &VF Custom Curve",
     nullptr, kVfCurveOnly},
    {MenuEntry::Ram, Menu::Memory, "mnuRAM", "&RAM"},
    {MenuEntry::RemoteModes0B, Menu::RemoteDisplay, "mnuMode0B", "Modes &0-B"},
    {MenuEntry::RemoteModeC, Menu::RemoteDisplay, "mnuModeC", "Mode C"},
    {MenuEntry::CustomCommand, Menu::Bar, "mnuCusCmnd", "&Custom Command"},
    {MenuEntry::Jumpers, Menu::Jumpers, "mnuRS232", "RS&232/485"},
    {MenuEntry::JumpersRevF, Menu::Jumpers, "mnuRS232F", "RS232/485  Rev &F"},
    {MenuEntry::MeterToFile, Menu::NvmFile, "mnuMeter2File", "&Meter to File"},
    {MenuEntry::FileToMeter, Menu::NvmFile, "mnuFile2Meter", "F&ile to Meter"},
    {MenuEntry::TedsTest, Menu::NvmFile, "mnuTEDSTest", "TED&S Test"},
    // What the program shows leaves it from here: readings recorded to a
    // file, the traffic on the line, a memory table as CSV.
    {MenuEntry::RecordReadings, Menu::Tools, "mnuRecord", "&Record Readings...", nullptr,
     kCheckable},
    {MenuEntry::TrafficView, Menu::Tools, "mnuTraffic", "&Traffic View"},
    {MenuEntry::SaveTableCsv, Menu::Tools, "mnuTableCsv", "Save Memory Table as &CSV..."},
    // Whether a reading window brings a lost link back by itself (kept in
    // the settings file).
    {MenuEntry::ReconnectWhenLost, Menu::Tools, "mnuReconnect", "Reconnect When the Link Is &Lost",
     nullptr, kCheckable},
});

inline constexpr std::size_t kMenuEntryCount = kMenuEntries.size();

constexpr std::size_t indexOf(MenuEntry e) {
    return static_cast<std::size_t>(e);
}
constexpr const MenuEntryRow& rowOf(MenuEntry e) {
    return kMenuEntries[indexOf(e)];
}
// A menu's row (the bar has none).
constexpr const MenuRow& rowOf(Menu m) {
    return kMenus[static_cast<std::size_t>(m) - 1];
}

// Row n is the entry numbered n, and row n of kMenus the menu after the
// bar numbered n + 1: a row out of place, or one missing before the last,
// does not build; an entry with no row at all is out of range in
// MainMenuWindow::action, which throws.
constexpr bool tablesInEnumOrder() {
    for (std::size_t i = 0; i < kMenuEntries.size(); ++i)
        if (indexOf(kMenuEntries[i].entry) != i) return false;
    for (std::size_t i = 0; i < kMenus.size(); ++i)
        if (static_cast<std::size_t>(kMenus[i].menu) != i + 1) return false;
    return true;
}
static_assert(tablesInEnumOrder(), "one row per menu entry and menu, in their enums' order");

} // namespace app
