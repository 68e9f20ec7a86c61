#pragma once

// What each memory table reads: its block reads (command, locations, name
// offset), the pauses around them and whether the table's Menu button is
// off meanwhile. The memory reader runs a plan; the window only shows it.

#include "memory/MemoryMaps.h"

#include <optional>
#include <string>
#include <vector>

namespace memory {

// The memory tables of the main menu.
enum class Table { MainNv, CustomCurve, VfCurve, Ram };

// One block read: the command without asterisk and address (a letter, the
// count character, the highest location in hex), the locations it covers
// and the name offset that finds their cell-map entries.
struct BlockRead {
    const char* command;
    int low;
    int high;
    int nameOffset;
};

struct TablePlan {
    bool ram = false;                                  // RAM bytes; otherwise non-volatile words
    NvMap map = NvMap::Dpm;                            // non-volatile: the names and cell map
    session::Family family = session::Family::Unknown; // RAM: whose pages
    int page = 1;                                      // RAM: 1 (00-7F) or 2 (80-FF)
    double pauseBeforeReads = 0; // seconds between the names and the first read
    double pauseAfterBlock = 1;  // seconds after each block that came
    bool lockMenu = true;        // the table's Menu button is off while it reads
    std::vector<BlockRead> reads;
};

// The plan of `table` for a meter of family `meterType` (RAM: on page
// `ramPage`). None for a family without maps: the table stays empty.
std::optional<TablePlan> planFor(Table table, session::Family meterType, int ramPage = 1);

// The window caption of `table`: the family text, then the table's name.
std::string tableCaption(Table table, const std::string& meterTypeName);

} // namespace memory
