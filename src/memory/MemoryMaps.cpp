/*
 * Holds the name grids, cell maps and RAM location ranges of each family's memory maps, with the
 * routines that write them into a CellTable and later place values read from the meter into it.
 * Names go in through nameCell, which pads them to the 12-character field plus 6 blanks; values
 * land at characters 11 to 18, counting from 1. A non-volatile map pairs a name grid, plus
 * board-class or weight-meter patches, with a cell map that FillNvCells follows for each word. A
 * RAM page pairs a grid with a location-to-cell index that FillRamCells follows for each byte.
 * Building must come before filling, since a fill reads only the map or index the build left.
 */
#include "memory/MemoryMaps.h"

#include "link/Protocol.h"

#include <vector>

namespace memory {

using meterlink::hexValue;
using meterlink::leadingDecimal;
using session::CellMap;
using session::CellRef;
using session::CellTable;
using session::Family;
using session::FillKind;
using session::MemoryBlock;
using session::RamIndex;

namespace {

// Name fields by row, then column; nullptr: the map does not name the cell.
using NameGrid = std::array<std::array<const char*, 4>, 25>;

// One cell's name, written over what a grid put there; patches run after their grid, so a patch
// wins. Unlike NameGrid (row, then column), the fields go column first, as CellTable::at does.
struct NamePatch {
    int column;
    int row;
    const char* name;
};

// Runs of cell-map entries, four digits each, entry 0 first.
struct CellMapText {
    // An array of text parts and its length, so cell maps of any length go through writeCellMap;
    // textOf fills both from an array.
    const char* const* parts;
    size_t count;
};

// ---------------------------------------------------------------- main memory

const NameGrid kDpmNames = {{
    {"01L SETPT1", "02H SETPT2", "04L RSCALE", "05H ROFFSET"},      // 0
    {"07L LOWIN", "08H LOWRD", "0AL HI_IN", "0BH HI_RD"},           // 1
    {"0DL ANLOW", "0EH ANHIGH", "17L DEVIAT1", "18H DEVIAT2"},      // 2
    {"0FL ALCNF1", "1DL RD02", "28L CAL5A1", "33L FIRSTB"},         // 3
    {"0FH ALCNF2", "1DH RD03", "28H CAL5A2", "33H FIRSTM"},         // 4
    {"10L INPTYPE", "1EL SPARE", "29L SPARE", "34L OLVALUE"},       // 5
    {"10H SETUP", "1EH SPARE", "29H SPARE", "34H SECRET"},          // 6
    {"11L FILTER", "1FL CAL0P2V1", "2AL SPARE", nullptr},           // 7
    {"11H OPTIONS", "1FH CAL0P2V2", "2AH SPARE", "3CL CALANVO1"},   // 8
    {"12L SERCNF1", "20L CAL2V1", "2BL SPARE", "3CH CALANVO2"},     // 9
    {"12H SERCNF2", "20H CAL2V2", "2BH SPARE", "3DL CALANVG1"},     // 10
    {"13L LOCKOUT1", "21L CAL20V1", "2CL SPARE", "3DH CALANVG2"},   // 11
    {"13H LOCKOUT2", "21H CAL20V2", "2CH SPARE", "3EL CALANCO1"},   // 12
    {"14L SYSDP", "22L CAL200V1", "2DL SPARE", "3EH CALANCO2"},     // 13
    {"14H ANSET", "22H CAL200V2", "2DH SPARE", "3FL CALANCG1"},     // 14
    {"15L S/C TYPE", "23L CAL2KV1", "2EL SPARE", "3FH CALANCG2"},   // 15
    {"15H CONFIG", "23H CAL2KV2", "2EH SPARE", nullptr},            // 16
    {"19L CALREF1", "24L SPARE", "2FL CALBRID", "6CL TSTART"},      // 17
    {"19H CALREF2", "24H SPARE", "2FH SPARE", "6CH TSTOP"},         // 18
    {"1AL CALDCGD1", "25L CAL2MA1", "30L CALBRDN1", "6DL MTYPE"},   // 19
    {"1AH CALDCGD2", "25H CAL2MA2", "30H CALBRDN2", "6DH VERSION"}, // 20
    {"1BL SPARE", "26L CAL20MA1", "31L CALBRDG1", nullptr},         // 21
    {"1BH SPARE", "26H CAL20MA2", "31H CALBRDG2", nullptr},         // 22
    {"1CL SPARE", "27L CAL0P2A1", "32L CALBGND1", nullptr},         // 23
    {"1CH RD01", "27H CAL0PA2", "32H CALBGND2", nullptr},           // 24
}};
// Rows 5, 23 and 24 and several other cells are unnamed; writeGrid leaves those cells as the table
// already held them.
const NameGrid kCounterNames = {{
    {"01L LOWIN1", "02H LOWRD1", "04L HI_IN1", "05H HI_RD1"},      // 0
    {"07L LOWIN2", "08H LOWRD2", "0AL HI_IN2", "0BH HI_RD2"},      // 1
    {"0DL SETPT1", "0EH SETPT2", "10L SCALE1", "11H OFFST1"},      // 2
    {"13L SCALE2", "14H OFFST2", "16L DEVTN1", "17H DEVTN2"},      // 3
    {"19L ANLOW", "1AH ANHIGH", nullptr, nullptr},                 // 4
    {nullptr, nullptr, nullptr, nullptr},                          // 5
    {"1BL ALCNF1", "23L BATCH", "2BL CALIB1", "3CL CALANVO1"},     // 6
    {"1BH ALCNF2", "23H SOURCE", "2BH CALIB2", "3CH CALANVO2"},    // 7
    {"1CL INPTYPE", "24L ANASET", "2CL TOTALB1", "3DL CALANVG1"},  // 8
    {"1CH SETUP", "24H SCALEMUL", "2CH TOTALB2", "3DH CALANVG2"},  // 9
    {"1DL FILTER", "25L PULSES1", "2DL TOTALB3", "3EL CALANCO1"},  // 10
    {"1DH OPTIONS", "25H PULSES2", "2DH TOTALB4", "3EH CALANCO2"}, // 11
    {"1EL SERCNF1", "26L SLOPE", "2EL TOTALB5", "3FL CALANCG1"},   // 12
    {"1EH SERCNF2", "26H SPARE", "2EH TOTALB6", "3FH CALANCG2"},   // 13
    {"1FL SERCNF3", "27L RESOLUTN", "2FL TOTALA1", nullptr},       // 14
    {"1FH CONFIG", "27H SECRET", "2FH TOTALA2", "6AL RSTART"},     // 15
    {"20L LOCKOUT1", "28L SYSDP", "30L TOTALA3", "6AH RSTOP"},     // 16
    {"20H LOCKOUT2", "28H RECOGCHR", "30H TOTALA4", "6BL RSKIP"},  // 17
    {"21L GATETIM1", "29L SPARE", "31L TOTALA5", "6BH RSHOW"},     // 18
    {"21H GATETIM2", "29H SPARE", "31H TOTALA6", "6CL TSTART"},    // 19
    {"22L TIMEOUT1", "2AL SPARE", nullptr, "6CH TSTOP"},           // 20
    {"22H TIMEOUT2", "2AH OLDVERSN", nullptr, "6DL MTYPE"},        // 21
    {nullptr, nullptr, nullptr, "6DH VERSION"},                    // 22
    {nullptr, nullptr, nullptr, nullptr},                          // 23
    {nullptr, nullptr, nullptr, nullptr},                          // 24
}};
// fixedRows for the curve map is 1 (factsOf), so only row 0 is shown in heading style.
const NameGrid kCurveNames = {{
    {"40L SCALEIN", "41H OFFSTIN", "43  SCALEOUT", "44  OFFSTOUT"}, // 0
    {nullptr, nullptr, nullptr, nullptr},                           // 1
    {"45L DA", nullptr, nullptr, nullptr},                          // 2
    {"45H DK", nullptr, "55 T0", nullptr},                          // 3
    {"46L D1", "50LL L1", "56 T1", nullptr},                        // 4
    {"46H D2", "50LH L2", "57 T2", nullptr},                        // 5
    {"47L D3", "50HL L3", "58 T3", nullptr},                        // 6
    {"47H D4", "50HH L4", "59 T4", nullptr},                        // 7
    {"48L D5", "51LL L5", "5A T5", nullptr},                        // 8
    {"48H D6", "51LH L6", "5B T6", nullptr},                        // 9
    {"49L D7", "51HL L7", "5C T7", nullptr},                        // 10
    {"49H D8", "51HH L8", "5D T8", nullptr},                        // 11
    {"4AL D9", "52LL L9", "5E T9", nullptr},                        // 12
    {"4AH D10", "52LH L10", "5F T10", nullptr},                     // 13
    {"4BL D11", "52HL L11", "60 T11", nullptr},                     // 14
    {"4BH D12", "52HH L12", "61 T12", nullptr},                     // 15
    {"4CL D13", "53LL L13", "62 T13", nullptr},                     // 16
    {"4CH D14", "53LH L14", "63 T14", nullptr},                     // 17
    {"4DL D15", "53HL L15", "64 T15", nullptr},                     // 18
    {"4DH D16", "53HH L16", "65 T16", nullptr},                     // 19
    {"4EL D17", "54LL L17", "66 T17", nullptr},                     // 20
    {"4EH D18", "54LH L18", "67 T18", nullptr},                     // 21
    {"4FL D19", "54HL L19", "68 T19", nullptr},                     // 22
    {"4FH D20", "54HH L20", "69 T20", nullptr},                     // 23
    {nullptr, nullptr, nullptr, nullptr},                           // 24
}};

// Board class 2 names the high-gain calibration instead of two spares.
const std::vector<NamePatch> kDpmClass2 = {
    {1, 5, "1EL CALHGGD1"},
    {1, 6, "1EH CALHGGD2"},
};

// Board class 3 (three- and four-wire, thermocouple and thermistor inputs).
const std::vector<NamePatch> kDpmClass3 = {
    {0, 21, "1BL CAL3WGD1"}, {0, 22, "1BH CAL3WGD2"}, {0, 23, "1CL CALQDOJ1"},
    {0, 24, "1CH CALQDOJ2"}, {1, 3, "1DL CALQDGJ1"},  {1, 4, "1DH CALQDGJ2"},
    {1, 5, "1EL CALISRC1"},  {1, 6, "1EH CALISRC2"},  {1, 7, "1FL CALJTC1"},
    {1, 8, "1FH CALJTC2"},   {1, 9, "20L CALKTC1"},   {1, 10, "20H CALKTC2"},
    {1, 11, "21L CALETC1"},  {1, 12, "21H CALETC2"},  {1, 13, "22L CALTTC1"},
    {1, 14, "22H CALTTC2"},  {1, 15, "23L CALSTC1"},  {1, 16, "23H CALSTC2"},
    {1, 17, "24L CALRTC1"},  {1, 18, "24H CALRTC2"},  {1, 19, "25L CAL4WD1"},
    {1, 20, "25H CAL4WD2"},  {1, 21, "26L CAL4WA1"},  {1, 22, "26H CAL4WA2"},
    {1, 23, "27L CAL3WD1"},  {1, 24, "27H CAL3WD2"},  {2, 3, "28L CAL3WA1"},
    {2, 4, "28H CAL3WA2"},   {2, 5, "29L CAL2WD1"},   {2, 6, "29H CAL2WD2"},
    {2, 7, "2AL CAL2WA1"},   {2, 8, "2AH CAL2WA2"},   {2, 9, "2BL CALSHRT1"},
    {2, 10, "2BH CALSHRT2"}, {2, 11, "2CL CALQDOT1"}, {2, 12, "2CH CALQDOT2"},
    {2, 13, "2DL CALQDGT1"}, {2, 14, "2DH CALQDGT2"}, {2, 15, "2EL CALNTC1"},
    {2, 16, "2EH CALNTC2"},  {2, 17, "2FL SPARE"},    {2, 19, "30L SPARE"},
    {2, 20, "30H SPARE"},    {2, 21, "31L SPARE"},    {2, 22, "31H SPARE"},
    {2, 23, "32L SPARE"},    {2, 24, "32H SPARE"},
};

// The weight meter's own settings where the DPM has others.
const std::vector<NamePatch> kWeightChanges = {
    {2, 2, "17L SP1DIFF"}, {3, 2, "18H SP2DIFF"}, {0, 21, "1BL COUNT1"}, {0, 22, "1BH SERCNF3"},
    {0, 24, "1CH TARE1"},  {1, 3, "1DL TARE2"},   {1, 4, "1DH TARE3"},
};

// writeCellMap reads this as one run of four-digit entries across the parts, entry 0 first;
// loadNvCellMap uses it for both the DPM and the weight map.
const char* const kDpmCellMap[] = {
    "0003100410052003300430050013101410152013", "3014301500231024102500410061008101010121",
    "0141016120233024302501810201022102411041", "1061108111011121114111611181120112211241",
    "2041206120812101212121412161218122012221", "2241304130614000400040004000400040004000",
    "3091311131313151400040004000400031813201",
};

const char* const kCounterCellMap[] = {
    "0003100410052003300430050013101410152013", "3014301500231024102520233024302500331034",
    "1035203330343035004310441045007100910111", "0131015101710191021110711091111111311151",
    "1171119112112071209121112131215121712191", "4000400040004000400040004000400030713091",
    "3111313140004000400040003161318132013221",
};

// The last part holds only two entries. Parts need not be equally long, and cellMap entries past
// the end of this text keep their earlier values.
const char* const kCurveCellMap[] = {
    "0003100410052002300200310051007100910111",
    "0131015101710191021102311076111611561196",
    "1236203220422052206220722082209221022112",
    "2122213221422152216221722182219222022212",
    "22222232",
};

// ---------------------------------------------------------------- RAM

// The weight meter's RAM differs from the DPM's in these cells.
const std::vector<NamePatch> kWeightRamPage1 = {
    {0, 0, "14 GROSS1"}, {0, 1, "15 GROSS2"},  {0, 2, "16 GROSS3"},   {0, 3, "17 SERCNF3"},
    {3, 11, "6A FLAGS"}, {3, 12, "6B CONFIG"}, {3, 13, "6C INTYPNO"}, {3, 14, "6D COUNT1"},
};
// Written over kDpmRamPage2. The last patch names nothing: nameCell turns "" into 18 blanks, so
// that cell is cleared.
const std::vector<NamePatch> kWeightRamPage2 = {
    {0, 22, "96 SP1DIFF1"}, {0, 23, "97 SP1DIFF2"}, {0, 24, "98 SP1DIFF3"}, {1, 0, "99 SP2DIFF1"},
    {1, 1, "9A SP2DIFF2"},  {1, 2, "9B SP2DIFF3"},  {3, 7, "D5 AZCNTS"},    {3, 8, "D6"},
    {3, 9, "D7"},           {3, 10, "D8 CALGND1"},  {3, 11, "D9 CALGND2"},  {3, 12, "DA"},
    {3, 13, "DB"},          {3, 14, "DC"},          {3, 15, "DD"},          {3, 16, "DE PREVSIG1"},
    {3, 17, "DF PREVSIG2"}, {3, 18, "E0 PREVSIG3"}, {3, 19, "E1 TARE1"},    {3, 20, "E2 TARE2"},
    {3, 21, "E3 TARE3"},    {3, 22, "E4 TSTART"},   {3, 23, "E5 TSTOP"},    {3, 24, ""},
};

// Locations from..to are shown in cell number location - offset.
struct RamRange {
    // from and to are both included; writeRamIndex loops with <=.
    int from;
    int to;
    // The cell number n is later split by FillRamCells into column n / 25 and row n % 25.
    int offset;
};

// Example: location 0x20 with offset 0x14 gives cell 12, which is column 0, row 12, the cell
// kDpmRamPage1 names 20 MODEFLG. Likewise 0x7D less 0x1F gives 94: column 3, row 19, 7D NUMBYTN.
const std::vector<RamRange> kDpmRamIndex1 = {{0x20, 0x70, 0x14}, {0x7D, 0x7F, 0x1F}};
// Example: 0x84 less 0x80 gives cell 4 (column 0, row 4, 84 SETPT11); 0xBF less 0x83 gives 60
// (column 2, row 10, BF ANSET). Locations 0xBB-0xBE get no cell.
const std::vector<RamRange> kDpmRamIndex2 = {{0x84, 0xBA, 0x80}, {0xBF, 0xE6, 0x83}};
// The extra first range maps 0x14-0x17 to cells 0-3, column 0, rows 0-3, which kWeightRamPage1
// names.
const std::vector<RamRange> kWeightRamIndex1 = {
    {0x14, 0x17, 0x14}, {0x20, 0x70, 0x14}, {0x7D, 0x7F, 0x1F}};
const std::vector<RamRange> kWeightRamIndex2 = {{0x84, 0xBA, 0x80}, {0xBF, 0xE5, 0x83}};
// 0x10 less 0x10 gives cell 0 (10 R0FLAG); 0x20 less 0x16 gives cell 10 (20 MODEFLG). Cells 8 and
// 9 get no location.
const std::vector<RamRange> kCounterRamIndex1 = {
    {0x10, 0x17, 0x10}, {0x20, 0x70, 0x16}, {0x7D, 0x7F, 0x21}};
// 0x94 ends at cell 20 (94 CTR36); 0x99 less 0x83 gives 22 (99 SETPT11). Locations 0x95-0x98 have
// no cell, so row 21 of column 0 stays blank.
const std::vector<RamRange> kCounterRamIndex2 = {{0x80, 0x94, 0x80}, {0x99, 0xE5, 0x83}};

// Column 0 rows 0-11 are unnamed, since kDpmRamIndex1 starts at location 0x20, cell 12.
// writeWholeGrid blanks those cells rather than leaving old text.
const NameGrid kDpmRamPage1 = {{
    {nullptr, "2D INPTYPE", "46 FRAMECTR", "5F REGIS5"},     // 0
    {nullptr, "2E SETUP", "47 TRC1BYT1", "60 REGIS6"},       // 1
    {nullptr, "2F FILTER", "48 TRC1BYT2", "61 REGIS7"},      // 2
    {nullptr, "30 OPTIONS", "49 TRCXBYT1", "62 NVCODE"},     // 3
    {nullptr, "31 SERCNF1", "4A TRCXBYT2", "63 RAMADR"},     // 4
    {nullptr, "32 SERCNF2", "4B TRCYBYT1", "64 DIRECT"},     // 5
    {nullptr, "33 LOCKOUT1", "4C TRCYBYT2", "65 DIFFSUM0"},  // 6
    {nullptr, "34 LOCKOUT2", "4D TRCZBYT1", "66 DIFFSUM1"},  // 7
    {nullptr, "35 SYSDP", "4E TRCZBYT2", "67 DIFFSUM2"},     // 8
    {nullptr, "36 TYPDP", "4F TMSB2", "68 DIFFSUM3"},        // 9
    {nullptr, "37 DP", "50 MUXVAL", "69 SERTMR"},            // 10
    {nullptr, "38 FLSCTR", "51 TAC", "6A ZERO"},             // 11
    {"20 MODEFLG", "39 DISPLAY", "52 SWTIMER", "6B TEMPA1"}, // 12
    {"21 SUFLG", "3A CHAR1", "53 FCMAX", "6C TEMPA2"},       // 13
    {"22 MSRFLG", "3B CHAR2", "54 FCCUR", "6D DPNB"},        // 14
    {"23 MSCFLG", "3C CHAR3", "55 FCCOUNT", "6E EXTERNAL"},  // 15
    {"24 INTFLG", "3D CHAR4", "56 FIRSTB", "6F ALMIND"},     // 16
    {"25 SERFLG", "3E CHAR5", "57 FIRSTM", "70 Z0"},         // 17
    {"26 MENULOCK", "3F CHAR6", "58 OLVALUE", nullptr},      // 18
    {"27 FLSPOS", "40 ALRMCTR1", "59 SECRET", "7D NUMBYTN"}, // 19
    {"28 ALOUT", "41 ALRMCTR2", "5A TCODE", "7E SIGCTR"},    // 20
    {"29 A2DFLG", "42 NUMRDGS", "5B REGIS1", "7F OLDCYC"},   // 21
    {"2A SCRATCHF", "43 GQR_FC", "5C REGIS2", nullptr},      // 22
    {"2B ALCNF1", "44 SELDPOS", "5D REGIS3", nullptr},       // 23
    {"2C ALCNF2", "45 NIBPT", "5E REGIS4", nullptr},         // 24
}};
// Column 0 rows 0-3 are blank because the page-2 index starts at location 0x84, cell 4; column 2
// row 9 is cell 59, which no location reaches.
const NameGrid kDpmRamPage2 = {{
    {nullptr, "99 DEVIAT21", "B2 FILAVG1", "CE BATCH3"},         // 0
    {nullptr, "9A DEVIAT22", "B3 FILAVG2", "CF CALGAIN1"},       // 1
    {nullptr, "9B DEVIAT23", "B4 FILAVG3", "D0 CALGAIN2"},       // 2
    {nullptr, "9C ANLOW1", "B5 UNFIL1", "D1 CALGAIN3"},          // 3
    {"84 SETPT11", "9D ANLOW2", "B6 UNFIL2", "D2 RDGAIN1"},      // 4
    {"85 SETPT12", "9E ANLOW3", "B7 UNFIL3", "D3 RDGAIN2"},      // 5
    {"86 SETP13", "9F ANHIGH1", "B8 LINGAIN1", "D4 RDGAIN3"},    // 6
    {"87 SETPT21", "A0 ANHIGH2", "B9 LINGAIN2", "D5 CJCNTS1"},   // 7
    {"88 SETPT22", "A1 ANHIGH3", "BA LINGAIN3", "D6 CJCNTS2"},   // 8
    {"89 SETPT23", "A2 ANGAIN1", nullptr, "D7 CJCNTS3"},         // 9
    {"8A RSCALE1", "A3 ANGAIN2", "BF ANSET", "D8 CALGND1"},      // 10
    {"8B RSCALE2", "A4 ANGAIN3", "C0 AVGGND0", "D9 CALGND2"},    // 11
    {"8C RSCALE3", "A5 ANOFF1", "C1 AVGGND1", "DA CALQDOF1"},    // 12
    {"8D ROFFSET1", "A6 ANOFF2", "C2 AVGGND2", "DB CALQDOF2"},   // 13
    {"8E ROFFSET2", "A7 OUTCOUNT", "C3 AVGGND3", "DC CALQDGN1"}, // 14
    {"8F ROFFSET3", "A8 OUTVAL1", "C4 AVGQD0", "DD CALQDGN2"},   // 15
    {"90 LOWIN1", "A9 OUTVAL2", "C5 AVGQD1", "DE CONFIG"},       // 16
    {"91 LOWIN2", "AA ANNIBPT", "C6 AVGQD2", "DF PREVSIG1"},     // 17
    {"92 LOWIN3", "AB PEAK1", "C7 AVGQD3", "E0 PREVSIG2"},       // 18
    {"93 LOWRD1", "AC PEAK2", "C8 AVGREF0", "E1 PREVSIG3"},      // 19
    {"94 LOWRD2", "AD PEAK3", "C9 AVGREF1", "E2 RD01"},          // 20
    {"95 LOWRD3", "AE FILVAL1", "CA AVGREF2", "E3 RD02"},        // 21
    {"96 DEVIAT11", "AF FILVAL2", "CB AVGREF3", "E4 RD03"},      // 22
    {"97 DEVIAT12", "B0 FILVAL3", "CC BATCH1", "E5 TSTART"},     // 23
    {"98 DEVIAT13", "B1 FILAVG0", "CD BATCH2", "E6 TSTOP"},      // 24
}};
// Column 0 rows 8 and 9 are cells that kCounterRamIndex1 never maps, so they stay blank.
const NameGrid kCounterRamPage1 = {{
    {"10 R0FLAG", "2F FILTER", "48 FLSCTR", "61 RSTOP"},       // 0
    {"11 DUMMY", "30 OPTIONS", "49 DISPLAY", "62 RSKIP"},      // 1
    {"12 METHOD", "31 SERCNF1", "4A CHAR1", "63 RSHOW"},       // 2
    {"13 ITEM1", "32 SERCNF2", "4B CHAR2", "64 ALRMCTR1"},     // 3
    {"14 ITEM2", "33 SERCNF3", "4C CHAR3", "65 ALRMCTR2"},     // 4
    {"15 ITEM3", "34 CONFIG", "4D CHAR4", "66 NUMRDGS"},       // 5
    {"16 BITPT1", "35 LOCKOUT1", "4E CHAR5", "67 FCMAX"},      // 6
    {"17 BITPT2", "36 LOCKOUT2", "4F CHAR6", "68 ANBITPT"},    // 7
    {nullptr, "37 GATETIM1", "50 TOTRSTNO", "69 THRESH"},      // 8
    {nullptr, "38 GATETIM2", "51 BITPT", "6A SERTMR"},         // 9
    {"20 MODEFLG", "39 TIMEOUT1", "52 ALMIND", "6B EXTERNAL"}, // 10
    {"21 SUFLG", "3A TIMEOUT2", "53 REGIS0", "6C TIMECTR1"},   // 11
    {"22 MSRFLG", "3B BATCH", "54 REGIS1", "6D TIMECTR2"},     // 12
    {"23 MSCFLG", "3C SOURCE", "55 REGIS2", "6E TOTFRACT"},    // 13
    {"24 INTFLG", "3D ANASET", "56 REGIS3", "6F DSPYITEM"},    // 14
    {"25 SERFLG", "3E SCALEMUL", "57 REGIS4", "70 Z0"},        // 15
    {"26 RMTFLG", "3F PULSES1", "58 REGIS5", nullptr},         // 16
    {"27 FLSPOS", "40 PULSES2", "59 REGIS6", "7D NUMBYTN"},    // 17
    {"28 ALOUT", "41 SLOPE", "5A REGIS7", "7E SWTIMER"},       // 18
    {"29 CTRFLG", "42 RECOGCHR", "5B REGIS8", "7F MODENO"},    // 19
    {"2A CONTROLF", "43 RESOLUTN", "5C REGIS9", nullptr},      // 20
    {"2B ALCNF1", "44 SECRET", "5D TSTART", nullptr},          // 21
    {"2C ALCNF2", "45 SYSDP", "5E DIRECT", nullptr},           // 22
    {"2D INPTYPE", "46 TDP", "5F INTYPNO", nullptr},           // 23
    {"2E SETUP", "47 DP", "60 RSTART", nullptr},               // 24
}};
const NameGrid kCounterRamPage2 = {{
    {"80 CTR01", "9C SETPT21", "B5 PREVTIM5", "CE FILAVG0"},   // 0
    {"81 CTR02", "9D SETPT22", "B6 ANGAIN1", "CF FILAVG1"},    // 1
    {"82 CTR03", "9E SETPT23", "B7 ANGAIN2", "D0 FILAVG2"},    // 2
    {"83 CTR04", "9F RSCALE11", "B8 ANGAIN3", "D1 FILAVG3"},   // 3
    {"84 CTR05", "A0 RSCALE12", "B9 ANOFF1", "D2 FILAVG4"},    // 4
    {"85 CTR11", "A1 RSCALE13", "BA ANOFF2", "D3 FILAVG5"},    // 5
    {"86 CTR12", "A2 ROFFST11", "BB ANOFF3", "D4 CURVAL01"},   // 6
    {"87 CTR13", "A3 ROFFST12", "BC OUTCOUNT", "D5 CURVAL02"}, // 7
    {"88 CTR14", "A4 ROFFST13", "BD OUTVAL1", "D6 CURVAL21"},  // 8
    {"89 CTR15", "A5 RSCALE21", "BE OUTVAL2", "D7 CURVAL22"},  // 9
    {"8A CTR21", "A6 RSCALE22", "BF FILVAL1", "D8 CURVAL11"},  // 10
    {"8B CTR22", "A7 RSCALE23", "C0 FILVAL2", "D9 CURVAL12"},  // 11
    {"8C CTR23", "A8 ROFFST21", "C1 FILVAL3", "DA STCTR11"},   // 12
    {"8D CTR24", "A9 ROFFST22", "C2 ITM1VAL1", "DB STCTR12"},  // 13
    {"8E CTR25", "AA ROFFST23", "C3 ITM1VAL2", "DC KOFFSET1"}, // 14
    {"8F CTR31", "AB DEVIAT11", "C4 ITM1VAL3", "DD KOFFSET2"}, // 15
    {"90 CTR32", "AC DEVIAT12", "C5 ITM2VAL1", "DE KOFFSET3"}, // 16
    {"91 CTR33", "AD DEVIAT13", "C6 ITM2VAL2", "DF K11"},      // 17
    {"92 CTR34", "AE DEVIAT21", "C7 ITM2VAL3", "E0 K12"},      // 18
    {"93 CTR35", "AF DEVIAT22", "C8 ITM3VAL1", "E1 K13"},      // 19
    {"94 CTR36", "B0 DEVIAT23", "C9 ITM3VAL2", "E2 K21"},      // 20
    {nullptr, "B1 PREVTIM1", "CA ITM3VAL3", "E3 K22"},         // 21
    {"99 SETPT11", "B2 PREVTIM2", "CB PEAK1", "E4 K23"},       // 22
    {"9A SETPT12", "B3 PREVTIM3", "CC PEAK2", "E5 TSTOP"},     // 23
    {"9B SETPT13", "B4 PREVTIM4", "CD PEAK3", nullptr},        // 24
}};

// ---------------------------------------------------------------- helpers

void writeGrid(CellTable& table, const NameGrid& names) {
    // Only named cells are written. A nullptr cell keeps what the table held before, since the
    // table is not cleared first.
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column)
            if (const char* name = names[size_t(row)][size_t(column)])
                table.at(column, row) = nameCell(name);
}

// Each patch must lie inside the 4-by-25 table: at() indexes the arrays without a range check.
void writePatches(CellTable& table, const std::vector<NamePatch>& patches) {
    for (const NamePatch& p : patches)
        table.at(p.column, p.row) = nameCell(p.name);
}

// Every cell of a RAM page, the ones without a name as blanks.
void writeWholeGrid(CellTable& table, const NameGrid& names) {
    for (int row = 0; row < CellTable::kRows; ++row)
        for (int column = 0; column < CellTable::kColumns; ++column) {
            const char* name = names[size_t(row)][size_t(column)];
            // A nullptr becomes an empty name, which nameCell turns into 18 blanks, so old names
            // and values in unnamed cells are cleared.
            table.at(column, row) = nameCell(name ? name : "");
        }
}

// The array length is deduced, so the count always matches the array given.
template <size_t N> CellMapText textOf(const char* const (&parts)[N]) {
    return {parts, N};
}

// Entries are numbered across all parts in order. A part's trailing group of fewer than four
// digits is dropped. Writing stops once cellMap is full, so a longer text is cut off rather than
// written past the end.
void writeCellMap(CellMap& cellMap, CellMapText map) {
    size_t entry = 0;
    for (size_t i = 0; i < map.count; ++i) {
        const std::string_view part = map.parts[i];
        for (size_t at = 0; at + 4 <= part.size() && entry < cellMap.size(); at += 4)
            cellMap[entry++] = cellRefFromDigits(part.substr(at, 4));
    }
}

void writeRamIndex(RamIndex& index, int page, const std::vector<RamRange>& ranges) {
    // Page 1 covers locations 0x00-0x7F and page 2 0x80-0xFF; only this page's half is reset to -1
    // (no cell), so the other page's entries stay.
    const int first = page == 1 ? 0x00 : 0x80;
    for (int location = first; location < first + 0x80; ++location)
        index[size_t(location)] = -1;
    // Ranges are written after the reset, so each location they cover gets location - offset;
    // where ranges overlap, the later one wins.
    for (const RamRange& r : ranges)
        for (int location = r.from; location <= r.to; ++location)
            index[size_t(location)] = static_cast<std::int16_t>(location - r.offset);
}

// Replaces characters from `position` (counted from 1) of `cell` by
// `digits`; a cell too short for them is first padded with blanks.
void putDigits(std::string& cell, size_t position, std::string_view digits) {
    // Empty digits (a word too short to reach them) leave the cell as it is, even when it is
    // shorter than position.
    if (digits.empty()) return;
    // position counts from 1, so it must be at least 1.
    const size_t start = position - 1;
    // Example: an 8-character cell, position 14, two digits: it grows to 15 characters, with
    // blanks at characters 9-13 and the digits at 14-15.
    if (cell.size() < start + digits.size()) cell.resize(start + digits.size(), ' ');
    cell.replace(start, digits.size(), digits);
}

// Digits `from`..`from + count - 1` (from 0) of a word's text, as many as it has.
std::string_view digitsOf(std::string_view word, size_t from, size_t count) {
    // substr trims count to what remains. Example: "A1B" with from 2 and count 2 gives "B"; with
    // from 3 it gives nothing.
    if (from >= word.size()) return {};
    return word.substr(from, count);
}

void putIfInside(CellTable& table, int column, int row, size_t position, std::string_view digits) {
    // Neighbour cells used by some kinds (the row above, the column to the left) can fall outside
    // the table at an edge; their digits are then dropped.
    if (CellTable::inside(column, row)) putDigits(table.at(column, row), position, digits);
}

// A digit field past the entry's end reads as 0.
int entryDigits(std::string_view entry, size_t from, size_t count) {
    if (from >= entry.size()) return 0;
    return static_cast<int>(leadingDecimal(entry.substr(from, count)));
}

// One word (four hex digits, high byte first, maybe fewer) into its cells.
void applyKind(CellTable& table, const CellRef& cell, std::string_view word) {
    const int column = cell.column;
    const int row = cell.row;
    switch (cell.kind) {
    // Example: word 12AB for a cell at column 1, row 5 puts 12 at character 14 of row 5 and AB at
    // character 14 of row 4.
    case FillKind::ByteRows: // low byte above high byte
        putIfInside(table, column, row, 14, digitsOf(word, 0, 2));
        putIfInside(table, column, row - 1, 14, digitsOf(word, 2, 2));
        break;
    case FillKind::Word:
        putIfInside(table, column, row, 14, digitsOf(word, 0, 4));
        break;
    // The same four digits as Word, one character further right (characters 15-18); High16 puts
    // them one character left (13-16).
    case FillKind::Low16:
        putIfInside(table, column, row, 15, digitsOf(word, 0, 4));
        break;
    // Example: word 12AB at column 2, row 7 puts 12 at characters 17-18 of that cell and AB at
    // characters 13-14 of column 1, row 7. In column 0 the AB half is dropped.
    case FillKind::SharedWord: // high byte ends the setting here, low byte starts the one left
        putIfInside(table, column, row, 17, digitsOf(word, 0, 2));
        putIfInside(table, column - 1, row, 13, digitsOf(word, 2, 2));
        break;
    case FillKind::High16:
        putIfInside(table, column, row, 13, digitsOf(word, 0, 4));
        break;
    // Example: word 1234 at row 10 puts 1 in row 10, 2 in row 9, 3 in row 8 and 4 in row 7, each
    // at character 11. A shorter word fills fewer rows.
    case FillKind::Nibbles: // most significant at the bottom
        for (int i = 0; i < 4; ++i)
            putIfInside(table, column, row - i, 11, digitsOf(word, size_t(i), 1));
        break;
    // No kind, or an unknown one: nothing is written.
    case FillKind::None:
        break;
    }
}

} // namespace

// Names shorter than 12 characters are padded to 12; longer ones are kept whole, which moves the 6
// blanks right. Example: "10L INPTYPE" (11 characters) becomes 12 characters plus 6 blanks, 18 in
// all.
std::string nameCell(std::string_view field) {
    std::string cell(field);
    if (cell.size() < 12) cell.resize(12, ' ');
    return cell + std::string(6, ' ');
}

// Each result gives the heading rows, whether the board is read, and the pause in seconds
// afterwards; buildNvMap and writeNvNames read them.
NvMapFacts factsOf(NvMap map) {
    switch (map) {
    case NvMap::Dpm:
        return {3, true, 0.2};
    case NvMap::Weight:
        return {3, true, 0.0};
    case NvMap::Counter:
        return {5, false, 0.2};
    case NvMap::Curve:
        break;
    }
    // Curve falls through to here, as would a value outside the enum: one heading row, no board
    // read, no pause.
    return {1, false, 0.0};
}

// An entry is four digits: column (one), row (two), fill kind (one). Example: "2153" gives column
// 2, row 15, kind 3. A kind outside 1-6 becomes FillKind::None, for which applyKind writes
// nothing.
CellRef cellRefFromDigits(std::string_view digits) {
    CellRef ref;
    ref.column = entryDigits(digits, 0, 1);
    ref.row = entryDigits(digits, 1, 2);
    const int kind = entryDigits(digits, 3, 1);
    ref.kind = kind >= 1 && kind <= 6 ? static_cast<FillKind>(kind) : FillKind::None;
    return ref;
}

// d is the answer's third character read as a hex digit; answers of two characters or fewer read
// as 0. d above 10 (B-F) gives class 2. For a DPM, d below 6 gives class 3, so an empty answer
// makes a DPM class 3 but a weight meter class 1. Digits 6-10 stay class 1.
std::int16_t boardClassFor(Family meterType, const std::string& answer) {
    const long d = answer.size() > 2 ? hexValue(answer.substr(2, 1)) : 0;
    std::int16_t boardClass = 1;
    if (d > 10) boardClass = 2;
    if (meterType == Family::Dpm && d < 6) boardClass = 3;
    return boardClass;
}

void writeNvNames(CellTable& table, NvMap map, int boardClass) {
    // fixedRows is set on every call, whichever grid follows.
    table.fixedRows = factsOf(map).fixedRows;
    switch (map) {
    case NvMap::Dpm:
    case NvMap::Weight:
        // The DPM grid serves both DPM and weight maps. The patches follow in order: class 2, then
        // class 3 (DPM only), then the weight meter's own names.
        writeGrid(table, kDpmNames);
        if (boardClass == 2) writePatches(table, kDpmClass2);
        if (boardClass == 3 && map == NvMap::Dpm) writePatches(table, kDpmClass3);
        if (map == NvMap::Weight) writePatches(table, kWeightChanges);
        break;
    case NvMap::Counter:
        writeGrid(table, kCounterNames);
        break;
    case NvMap::Curve:
        writeGrid(table, kCurveNames);
        break;
    }
}

// The weight map shares the DPM cell map; only its names differ.
void loadNvCellMap(CellMap& cellMap, NvMap map) {
    switch (map) {
    case NvMap::Dpm:
    case NvMap::Weight:
        writeCellMap(cellMap, textOf(kDpmCellMap));
        break;
    case NvMap::Counter:
        writeCellMap(cellMap, textOf(kCounterCellMap));
        break;
    case NvMap::Curve:
        writeCellMap(cellMap, textOf(kCurveCellMap));
        break;
    }
}

void buildRamPage(CellTable& table, RamIndex& index, Family meterType, int page) {
    // Page 2 chooses the second half; any other page number builds the first.
    const bool second = page == 2;
    switch (meterType) {
    case Family::Dpm:
        writeRamIndex(index, second ? 2 : 1, second ? kDpmRamIndex2 : kDpmRamIndex1);
        writeWholeGrid(table, second ? kDpmRamPage2 : kDpmRamPage1);
        break;
    case Family::WeightMeter:
        writeRamIndex(index, second ? 2 : 1, second ? kWeightRamIndex2 : kWeightRamIndex1);
        // The weight meter starts from the DPM's RAM names, then patches its own cells over them.
        writeWholeGrid(table, second ? kDpmRamPage2 : kDpmRamPage1);
        writePatches(table, second ? kWeightRamPage2 : kWeightRamPage1);
        break;
    case Family::Counter:
        writeRamIndex(index, second ? 2 : 1, second ? kCounterRamIndex2 : kCounterRamIndex1);
        writeWholeGrid(table, second ? kCounterRamPage2 : kCounterRamPage1);
        break;
    // Any other family returns before fixedRows is set, leaving the table and index as they were.
    default:
        return;
    }
    // RAM pages have no heading rows.
    table.fixedRows = 0;
}

// Walks from block.high down to block.low. The data holds location high first, four hex digits
// each, so location high - k starts at digit 4k. Example: high 0x12, location 0x11 is k 1, digits
// 4-7. The cell-map entry is location - nameOffset; locations with no entry, or whose cell's
// shown() is false, are skipped. Data too short leaves the later cells untouched.
void FillNvCells(CellTable& table, const CellMap& cellMap, const MemoryBlock& block) {
    const std::string_view data = block.data;
    for (int location = block.high; location >= block.low; --location) {
        const int entry = location - block.nameOffset;
        if (entry < 0 || entry >= int(cellMap.size())) continue;
        const CellRef& cell = cellMap[size_t(entry)];
        if (!cell.shown()) continue;
        const size_t k = size_t(block.high - location);
        memory::applyKind(table, cell, memory::digitsOf(data, 4 * k, 4));
    }
}

// Same walk as FillNvCells, but two hex digits per location, each written at character 14 of the
// cell the index gives. Cell number n is column n / 25, row n % 25; -1 and numbers past 99 are
// skipped.
void FillRamCells(CellTable& table, const RamIndex& index, const MemoryBlock& block) {
    const std::string_view data = block.data;
    for (int location = block.high; location >= block.low; --location) {
        // Only locations 0x00-0xFF are looked up in the index.
        if (location < 0x00 || location > 0xFF) continue;
        const int n = index[size_t(location)];
        if (n < 0 || n >= CellTable::kColumns * CellTable::kRows) continue;
        const size_t k = size_t(block.high - location);
        memory::putDigits(table.at(n / CellTable::kRows, n % CellTable::kRows), 14,
                          memory::digitsOf(data, 2 * k, 2));
    }
}

} // namespace memory
