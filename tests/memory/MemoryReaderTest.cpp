// The memory reader on its own: no window library is linked into this test,
// so every table here is read and filled with no widget at all.

#include "MemoryLineFixture.h"

#include "link/Protocol.h"
#include "memory/MemoryMaps.h"
#include "memory/MemoryReader.h"
#include "memory/TablePlans.h"

#include <set>

using namespace memory;
using namespace meterlink;
using namespace session;

using memory::Table;

namespace {

class MemoryReaderTest : public MemoryLineTest {
  protected:
    std::vector<ReadEvent> events;
    std::vector<std::int64_t> eventAtUs;

    TableRead read(Table table, int page = 1) {
        auto plan = memory::planFor(table, f.s.meter.family(), page);
        EXPECT_TRUE(plan.has_value());
        return readTable(f.s, *plan, [this](const CellTable&, const ReadEvent& e) {
            events.push_back(e);
            eventAtUs.push_back(f.clock.nowUs());
        });
    }
    std::vector<ReadEvent::Kind> kinds() const {
        std::vector<ReadEvent::Kind> k;
        for (const ReadEvent& e : events)
            k.push_back(e.kind);
        return k;
    }
};

using K = ReadEvent::Kind;

TEST_F(MemoryReaderTest, WholeDpmMainTableOnFakeTime) {
    sim::Meter& meter = connect(1);
    const TableRead r = read(Table::MainNv);

    EXPECT_EQ(heard(), (std::vector<std::string>{"X110", "XZ22", "XT3F", "X26D"}));
    EXPECT_EQ(kinds(), (std::vector<K>{K::Named, K::BlockRead, K::BlockRead, K::BlockRead}));
    EXPECT_EQ(events[3].block, 2u);
    EXPECT_EQ(r.blocksFailed, 0);
    EXPECT_FALSE(r.cut);

    const CellTable& t = r.table;
    EXPECT_EQ(t.fixedRows, 3);
    EXPECT_EQ(t.at(0, 0), "01L SETPT1  " + hex2of(meter.nv[1]) + hex4(meter.nv[0]));
    EXPECT_EQ(t.at(1, 0).substr(12), hex4(meter.nv[2]) + hex2of(meter.nv[1] >> 8));
    EXPECT_EQ(t.at(0, 16).substr(13, 2), hex2of(meter.nv[0x15] >> 8)); // 15H CONFIG
    EXPECT_EQ(t.at(3, 14).substr(13, 2), hex2of(meter.nv[0x3F]));      // 3FL CALANCG1
    EXPECT_EQ(t.at(3, 20).substr(13, 2), hex2of(meter.nv[0x6D] >> 8)); // 6DH VERSION
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 25; ++row)
            if (!t.at(c, row).empty()) {
                EXPECT_NE(t.at(c, row).substr(12), "      ") << c << "," << row;
            }

    // Pauses: 0.2 s after the names, 1 s before the first read, 1 s after
    // each block that came.
    EXPECT_GE(heardAtUs(1) - heardAtUs(0), 1'200'000);
    EXPECT_GE(heardAtUs(2) - heardAtUs(1), 1'000'000);
    EXPECT_GE(heardAtUs(3) - heardAtUs(2), 1'000'000);
    EXPECT_GE(f.clock.nowUs() - heardAtUs(3), 1'000'000);
    EXPECT_LT(f.clock.nowUs(), 5'000'000);

    // The last block stays handed over; the link is free again.
    EXPECT_EQ(f.s.memory.TblHigh, 0x6D);
    EXPECT_EQ(f.s.memory.TblLow, 0x6C);
    EXPECT_EQ(f.s.link.busy, 0);
}

// With the meter gone every receive waits its whole time-out and no pause
// follows a failed block: the board read, the 0.2 s after the names, the
// 1 s before the reads and three blocks.
TEST_F(MemoryReaderTest, TotalTimeOfATableWithTheMeterGone) {
    sim::Meter& meter = connect(1);
    meter.faults.silent = true;
    const TableRead r = read(Table::MainNv);
    EXPECT_EQ(heard(), (std::vector<std::string>{"X110", "XZ22", "XT3F", "X26D"}));
    EXPECT_EQ(kinds(), (std::vector<K>{K::Named, K::BlockFailed, K::BlockFailed, K::BlockFailed}));
    EXPECT_EQ(r.blocksFailed, 3);
    EXPECT_FALSE(r.cut);
    const std::int64_t expected = 4 * 2'000'000 + 200'000 + 1'000'000;
    EXPECT_GE(f.clock.nowUs(), expected);
    EXPECT_LT(f.clock.nowUs(), expected + 100'000);
    EXPECT_EQ(r.table.at(0, 0), memory::nameCell("01L SETPT1"));
}

TEST_F(MemoryReaderTest, ALostPortStopsTheReadingAtOnce) {
    connect(3);
    f.clock.schedule(1'000'000, [this] { f.port.pullOut(); }); // during the first block's pause
    const TableRead r = read(Table::MainNv);
    EXPECT_EQ(heard(), std::vector<std::string>{"XZ22"});
    EXPECT_TRUE(r.cut);
    EXPECT_LE(f.clock.nowUs(), 1'000'000);
    EXPECT_EQ(f.s.link.busy, 0);
}

TEST_F(MemoryReaderTest, RamPageTwoOfACounter) {
    sim::Meter& meter = connect(3);
    const TableRead r = read(Table::Ram, 2);
    EXPECT_EQ(heard(), (std::vector<std::string>{"GZA2", "GZC5", "GWE5"}));
    EXPECT_EQ(r.table.fixedRows, 0);
    EXPECT_EQ(r.table.at(0, 0), "80 CTR01     " + hex2of(meter.ram[0x80]) + "   ");
    EXPECT_EQ(r.table.at(3, 23).substr(13, 2), hex2of(meter.ram[0xE5]));
    EXPECT_EQ(r.table.at(0, 21), std::string(18, ' '));
}

// An input-board answer that is not hex digits names no board: it counts as
// no answer (class 3 on a DPM), not as the digit junk happens to stand for.
TEST_F(MemoryReaderTest, JunkBoardAnswerCountsAsNoAnswer) {
    connect(1, 2);
    junk.before["*0X110"] = "\x85~";
    const TableRead r = read(Table::MainNv);
    EXPECT_EQ(f.s.memory.BoardClass, 3);
    EXPECT_EQ(r.table.at(1, 7).substr(0, 12), "1FL CALJTC1 ");
}

// A reply that came, but not as the hex digits its read gives, is told
// apart from a good one: the window's table shows it as it came, a failed
// read (meterctl's) leaves its cells without values.
TEST_F(MemoryReaderTest, AGarbledReplyIsToldAndShownOrDroppedAsAsked) {
    sim::Meter& meter = connect(1);
    junk.before["*0XT3F"] = "q";
    junk.instead["*0X26D"] = "1234"; // two words asked, one came
    const auto plan = memory::planFor(Table::MainNv, Family::Dpm);
    ASSERT_TRUE(plan);
    const std::string calancg1 = memory::nameCell("3FL CALANCG1");

    TableRead shown = readTable(
        f.s, *plan, [this](const CellTable&, const ReadEvent& e) { events.push_back(e); });
    EXPECT_EQ(kinds(),
              (std::vector<K>{K::Named, K::BlockRead, K::BlockMalformed, K::BlockMalformed}));
    ASSERT_EQ(shown.malformed.size(), 2u);
    EXPECT_EQ(shown.malformed[0].block, 1u);
    EXPECT_EQ(shown.malformed[0].fault, "holds the character \"q\"");
    EXPECT_EQ(shown.malformed[1].block, 2u);
    EXPECT_EQ(shown.malformed[1].fault, "holds 4 characters");
    EXPECT_EQ(shown.blocksFailed, 0);
    EXPECT_NE(shown.table.at(3, 14), calancg1); // written as it came
    EXPECT_EQ(f.s.memory.TblData, "1234");

    const TableRead dropped = readTable(f.s, *plan, {}, MalformedReplies::Dropped);
    EXPECT_EQ(dropped.malformed.size(), 2u);
    EXPECT_EQ(dropped.table.at(3, 14), calancg1); // no value
    EXPECT_EQ(dropped.table.at(3, 20).substr(0, 12), "6DH VERSION ");
    EXPECT_EQ(dropped.table.at(3, 20).substr(12), "      ");
    EXPECT_EQ(dropped.table.at(0, 0), "01L SETPT1  " + hex2of(meter.nv[1]) + hex4(meter.nv[0]));
    EXPECT_EQ(f.s.memory.TblHigh, 0x22); // the last block that came whole
}

TEST(ReplyForm, HexDigitsOfTheWholeBlock) {
    const memory::BlockRead nv{"X26D", 0x6C, 0x6D, 0};
    const memory::BlockRead ram{"G37F", 0x7D, 0x7F, 0};
    EXPECT_EQ(memory::replyFault(nv, false, "12ab34CD"), "");
    EXPECT_EQ(memory::replyFault(ram, true, "0A0B0C"), "");
    EXPECT_EQ(memory::replyFault(nv, false, ""), "is empty");
    EXPECT_EQ(memory::replyFault(nv, false, "12ab34C"), "holds 7 characters");
    EXPECT_EQ(memory::replyFault(ram, true, "0A0B0C0D"), "holds 8 characters");
    EXPECT_EQ(memory::replyFault(nv, false, "12 b34CD"), "holds the character \" \"");
    EXPECT_EQ(memory::replyFault(nv, false,
                                 "12\xC8"
                                 "b34CD"),
              "holds the character of code C8 hex");
}

TEST(TablePlans, RangesAgreeWithTheCommandsAndCoverEveryShownLocation) {
    for (int family = 1; family <= 3; ++family)
        for (Table table : {Table::MainNv, Table::CustomCurve, Table::VfCurve, Table::Ram})
            for (int page = 1; page <= (table == Table::Ram ? 2 : 1); ++page) {
                const std::string where = "family " + std::to_string(family) + " table " +
                                          std::to_string(int(table)) + " page " +
                                          std::to_string(page);
                const auto plan = memory::planFor(table, familyOf(family), page);
                ASSERT_TRUE(plan) << where;
                std::set<int> entriesRead; // NV: cell-map entries; RAM: locations
                for (const memory::BlockRead& b : plan->reads) {
                    const std::string cmd = b.command;
                    ASSERT_EQ(cmd.size(), 4u) << where;
                    EXPECT_EQ(cmd[0], plan->ram ? 'G' : 'X') << where << " " << cmd;
                    EXPECT_EQ(b.high, hexValue(cmd.substr(2))) << where << " " << cmd;
                    EXPECT_EQ(b.low, b.high - countFromChar(cmd[1]) + 1) << where << " " << cmd;
                    for (int a = b.low; a <= b.high; ++a)
                        entriesRead.insert(a - b.nameOffset);
                }
                if (plan->ram) {
                    CellTable t;
                    RamIndex index{};
                    memory::buildRamPage(t, index, familyOf(family), page);
                    for (int a = 0; a < 256; ++a)
                        if (index[size_t(a)] >= 0 && (a >= 0x80) == (page == 2)) {
                            EXPECT_TRUE(entriesRead.count(a)) << where << " location " << a;
                        }
                } else {
                    CellMap cellMap{};
                    memory::loadNvCellMap(cellMap, plan->map);
                    for (int e = 0; e < int(cellMap.size()); ++e)
                        if (cellMap[size_t(e)].kind != FillKind::None) {
                            EXPECT_TRUE(entriesRead.count(e)) << where << " entry " << e;
                        }
                }
                EXPECT_EQ(plan->pauseAfterBlock, family == 3 && !plan->ram ? 2.0 : 1.0) << where;
            }
    EXPECT_FALSE(memory::planFor(Table::MainNv, Family::Handheld));
    EXPECT_FALSE(memory::planFor(Table::Ram, Family::Unknown));
    EXPECT_FALSE(memory::planFor(Table::VfCurve, Family::Dpm)->lockMenu);
}

} // namespace
