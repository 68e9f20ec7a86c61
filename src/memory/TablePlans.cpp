/*
 * Turns a table choice and a meter family into the plan readTable runs. The block-read lists are
 * fixed tables; mainPlan and ramPlan pick among them by family and page, while planFor builds the
 * curve plans itself and gives none for a family without maps on the main and RAM tables.
 * tableCaption gives the matching window title.
 */
#include "memory/TablePlans.h"

namespace memory {

using session::Family;
using session::isKnownFamily;

namespace {

// Non-volatile tables: the DPM and the weight meter share their reads.
const std::vector<BlockRead> kMainReads = {
    {"XZ22", 0x00, 0x22, 0}, {"XT3F", 0x23, 0x3F, 0}, {"X26D", 0x6C, 0x6D, 40}};
// The counter's analog-output calibration (BC-BF) is shown as 3C-3F.
const std::vector<BlockRead> kCounterReads = {{"XZ22", 0x00, 0x22, 0},
                                              {"XF31", 0x23, 0x31, 0},
                                              {"X4BF", 0xBC, 0xBF, 130},
                                              {"X46D", 0x6A, 0x6D, 40}};
// Both curve lists start at cell-map entry 0: 0x40 minus 64 here, and 0xD6 (214) minus 214 in the
// VF list, so the two tables fill the same cells.
const std::vector<BlockRead> kCurveReads = {{"XL69", 0x55, 0x69, 64}, {"XL54", 0x40, 0x54, 64}};
// The VF area D6-FF is labelled as the main area 40-69.
const std::vector<BlockRead> kVfCurveReads = {{"XLFF", 0xEB, 0xFF, 214}, {"XLEA", 0xD6, 0xEA, 214}};

// RAM pages, by family and page.
const std::vector<BlockRead> kDpmRam1 = {
    {"GZ42", 0x20, 0x42, 0}, {"GZ65", 0x43, 0x65, 0}, {"GQ7F", 0x66, 0x7F, 0}};
const std::vector<BlockRead> kDpmRam2 = {
    {"GZA6", 0x84, 0xA6, 0}, {"GZC9", 0xA7, 0xC9, 0}, {"GTE6", 0xCA, 0xE6, 0}};
const std::vector<BlockRead> kWeightRam1 = {{"GZ36", 0x14, 0x36, 0},
                                            {"GZ59", 0x37, 0x59, 0},
                                            {"GN70", 0x5A, 0x70, 0},
                                            {"G37F", 0x7D, 0x7F, 0}};
const std::vector<BlockRead> kWeightRam2 = {
    {"GZA6", 0x84, 0xA6, 0}, {"GZC9", 0xA7, 0xC9, 0}, {"GSE5", 0xCA, 0xE5, 0}};
const std::vector<BlockRead> kCounterRam1 = {{"GZ32", 0x10, 0x32, 0},
                                             {"GZ55", 0x33, 0x55, 0},
                                             {"GR70", 0x56, 0x70, 0},
                                             {"G37F", 0x7D, 0x7F, 0}};
const std::vector<BlockRead> kCounterRam2 = {
    {"GZA2", 0x80, 0xA2, 0}, {"GZC5", 0xA3, 0xC5, 0}, {"GWE5", 0xC6, 0xE5, 0}};

// A counter needs two seconds after each memory read, the others one.
double nvPause(Family meterType) {
    // Used for every non-volatile table, the curve tables included.
    return meterType == Family::Counter ? 2.0 : 1.0;
}

TablePlan mainPlan(Family meterType) {
    TablePlan p;
    p.pauseAfterBlock = nvPause(meterType);
    // Only the DPM and weight plans get the one-second pause before the first read; the counter
    // starts reading right after its names.
    if (meterType == Family::Counter) {
        p.map = NvMap::Counter;
        p.reads = kCounterReads;
    } else {
        // Any known family other than the counter and the DPM takes the weight map.
        p.map = meterType == Family::Dpm ? NvMap::Dpm : NvMap::Weight;
        p.pauseBeforeReads = 1.0;
        p.reads = kMainReads;
    }
    return p;
}

TablePlan ramPlan(Family meterType, int page) {
    TablePlan p;
    p.ram = true;
    p.family = meterType;
    // Any page other than 2 reads as page 1, so 0 or 3 gives the first page.
    p.page = page == 2 ? 2 : 1;
    const bool second = p.page == 2;
    switch (meterType) {
    case Family::Dpm:
        p.reads = second ? kDpmRam2 : kDpmRam1;
        break;
    case Family::WeightMeter:
        p.reads = second ? kWeightRam2 : kWeightRam1;
        break;
    // Families other than DPM and weight meter take the counter pages; planFor lets only known
    // families reach this switch.
    default:
        p.reads = second ? kCounterRam2 : kCounterRam1;
        break;
    }
    return p;
}

} // namespace

std::optional<TablePlan> planFor(Table table, Family meterType, int ramPage) {
    switch (table) {
    case Table::MainNv:
        if (!isKnownFamily(meterType)) return std::nullopt;
        return mainPlan(meterType);
    case Table::CustomCurve:
    // Curve plans are built for any family, known or not; only the pause after each block depends
    // on it.
    case Table::VfCurve: {
        TablePlan p;
        p.map = NvMap::Curve;
        p.pauseAfterBlock = nvPause(meterType);
        const bool vf = table == Table::VfCurve;
        // The VF reads leave the Menu button as it is.
        p.lockMenu = !vf;
        p.reads = vf ? kVfCurveReads : kCurveReads;
        return p;
    }
    case Table::Ram:
        if (!isKnownFamily(meterType)) return std::nullopt;
        return ramPlan(meterType, ramPage);
    }
    // Reached only for a Table value outside its enumerators.
    return std::nullopt;
}

std::string tableCaption(Table table, const std::string& meterTypeName) {
    switch (table) {
    case Table::MainNv:
        return meterTypeName + " - Main NV Memory";
    case Table::CustomCurve:
        return meterTypeName + " - Custom Curve NV Memory";
    case Table::VfCurve:
        return meterTypeName + " - VF Custom Curve NV Memory";
    case Table::Ram:
        break;
    }
    // Unlike the other captions, the RAM caption has no dash before the table's name.
    return meterTypeName + " RAM";
}

} // namespace memory
