/*
 * Finds the words where a file image and a meter image differ and names each from the memory maps.
 * compareImages walks both images four hex digits at a time, turns each differing word's block and
 * offset into a location with locationOf, and asks namesOf for the cells its differing digits
 * fill. namesOf rebuilds each table's names and cell map through mapFor on every call, using the
 * board class that compareImages reads from the meter's image first. cellOfDigit picks the cell
 * each digit lands in.
 */
#include "cli/ImageCompare.h"

#include "link/Protocol.h"
#include "memory/MemoryMaps.h"
#include "memory/TablePlans.h"
#include "nvmfiles/NvmFiles.h"

#include <algorithm>
#include <optional>

namespace cli {

using meterlink::hexValue;
using session::CellMap;
using session::CellRef;
using session::CellTable;
using session::Family;
using session::FillKind;

namespace {

// The highest location a block's read command names, and its word count.
int highestOf(std::size_t block) {
    // Characters 2 and 3 of the read command, taken as a hex byte, give the location of the
    // block's first word; later words count down from it.
    const std::string cmd = nvmfiles::kNvmBlocks[block].readCmd; // "XW1F"
    return int(hexValue(cmd.substr(2, 2)));
}

std::string trimmedName(const std::string& cell) {
    // Only the first 12 characters of a cell count as its name, trimmed of blanks at both ends; a
    // cell of blanks only gives an empty name, which namesOf skips.
    std::string name = cell.substr(0, std::min<std::size_t>(cell.size(), 12));
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

struct NamedMap {
    CellTable table;
    CellMap cellMap{};
    std::vector<memory::BlockRead> reads;
};

std::optional<NamedMap> mapFor(memory::Table which, Family family, int boardClass) {
    const auto plan = memory::planFor(which, family);
    // No plan for this table and family, or a RAM plan, gives nothing, so only non-volatile maps
    // name a location.
    if (!plan || plan->ram) return std::nullopt;
    NamedMap m;
    // The board class goes into the names, so one location can be named differently for different
    // input boards.
    memory::writeNvNames(m.table, plan->map, boardClass);
    memory::loadNvCellMap(m.cellMap, plan->map);
    m.reads = plan->reads;
    return m;
}

// The cell that digit `d` (0-3) of a word goes to, by the entry's kind.
std::optional<std::pair<int, int>> cellOfDigit(const CellRef& ref, int d) {
    switch (ref.kind) {
    case FillKind::None:
        return std::nullopt;
    case FillKind::ByteRows:
        // ByteRows: digits 0-1 fill the entry's cell and digits 2-3 the cell at row - 1.
        return d < 2 ? std::pair{ref.column, ref.row} : std::pair{ref.column, ref.row - 1};
    case FillKind::Word:
    case FillKind::Low16:
    case FillKind::High16:
        return std::pair{ref.column, ref.row};
    case FillKind::SharedWord:
        // SharedWord: digits 2-3 go one column down, to column - 1.
        return d < 2 ? std::pair{ref.column, ref.row} : std::pair{ref.column - 1, ref.row};
    case FillKind::Nibbles:
        // Nibbles: each digit has its own row counting down, so digit 3 lands at row - 3.
        return std::pair{ref.column, ref.row - d};
    }
    return std::nullopt;
}

} // namespace

int locationOf(std::size_t block, std::size_t digit) {
    // Locations fall by one per four-digit word: digit offset 8 of a block whose highest location
    // is 0x40 gives 0x40 - 2 = 0x3E.
    return highestOf(block) - int(digit / 4);
}

std::string namesOf(Family family, int boardClass, int location, const std::vector<int>& digits) {
    for (const memory::Table which : {memory::Table::MainNv, memory::Table::CustomCurve}) {
        const auto m = mapFor(which, family, boardClass);
        if (!m) continue;
        for (const memory::BlockRead& read : m->reads) {
            if (location < read.low || location > read.high) continue;
            // A read covers locations low to high, and nameOffset shifts a location to its entry
            // in the cell map.
            const int entry = location - read.nameOffset;
            if (entry < 0 || entry >= int(m->cellMap.size())) continue;
            const CellRef ref = m->cellMap[std::size_t(entry)];
            if (!ref.shown()) continue;
            std::vector<std::string> names;
            for (const int d : digits) {
                const auto cell = cellOfDigit(ref, d);
                if (!cell || !CellTable::inside(cell->first, cell->second)) continue;
                const std::string name = trimmedName(m->table.at(cell->first, cell->second));
                // Each name is kept once, in digit order, so two digits filling one cell name it
                // once.
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
            // A read that names none of the digits falls through to the next read, then to the
            // custom-curve table, and then to the fallback.
            if (names.empty()) continue;
            std::string joined;
            for (const std::string& n : names)
                joined += (joined.empty() ? "" : ", ") + n;
            return joined;
        }
    }
    return "location " + hexByte(location);
}

std::vector<Difference> compareImages(const Image& file, const Image& meter, Family family) {
    // The input board, as the maps would ask the meter for it: location 10
    // of the first block.
    const std::size_t boardAt = std::size_t(locationOf(0, 0) - 0x10) * 4;
    // Location 0x10 sits (highest - 0x10) words into block 0, so its digits start at four times
    // that; a meter block too short for it gives an empty word to boardClassFor.
    const std::string boardWord = meter[0].size() >= boardAt + 4 ? meter[0].substr(boardAt, 4) : "";
    const int boardClass = memory::boardClassFor(family, boardWord);

    std::vector<Difference> out;
    for (std::size_t b = 0; b < file.size(); ++b) {
        const std::string& f = file[b];
        const std::string& m = meter[b];
        // Only whole words that both blocks hold are compared, digit by digit and without regard
        // to case, so 'a' and 'A' count as equal.
        for (std::size_t at = 0; at + 4 <= std::min(f.size(), m.size()); at += 4) {
            std::vector<int> digits;
            for (int d = 0; d < 4; ++d)
                if (std::toupper(static_cast<unsigned char>(f[at + std::size_t(d)])) !=
                    std::toupper(static_cast<unsigned char>(m[at + std::size_t(d)])))
                    digits.push_back(d);
            if (digits.empty()) continue;
            const int location = locationOf(b, at);
            out.push_back({location, namesOf(family, boardClass, location, digits), f.substr(at, 4),
                           m.substr(at, 4)});
        }
    }
    // Locations fall within each block, so the list is sorted once all blocks are walked.
    std::sort(out.begin(), out.end(),
              [](const Difference& a, const Difference& b) { return a.location < b.location; });
    return out;
}

} // namespace cli
