#include "FilesFixture.h"

#include "nvmfiles/NvmFiles.h"

#include <unistd.h>

namespace {

using nvmfiles::FileToMeter;
using nvmfiles::MeterToFile;

// The meter's words hi down to lo as it answers a read.
std::string wordsHex(const sim::Meter& m, int hi, int lo) {
    std::string s;
    for (int a = hi; a >= lo; --a)
        s += hex4(m.nv[a]);
    return s;
}

// A well-formed image file: four blocks of 128 digits and one of 132.
std::string goodImage() {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += std::string(128, "0123"[i]) + "\r\n";
    return text + std::string(132, 'A') + "\r\n";
}

class NvmFiles : public FilesTest {};

TEST_F(NvmFiles, SavedImageWrittenBackRestoresTheMeterMemory) {
    sim::Meter& m = connect();
    const auto before = m.nv;

    ASSERT_TRUE(MeterToFile(f.s, path("backup")));
    EXPECT_TRUE(f.dialogs.shown.empty());

    // Five reads to address 1, each 4000 ms after the answer to the one before.
    const std::vector<std::string> reads = {"*1XW1F", "*1XW3F", "*1XW5F", "*1XW7F", "*1XXA0"};
    EXPECT_EQ(heard(), reads);
    for (size_t i = 1; i < reads.size(); ++i)
        EXPECT_GE(writtenAtUs(i) - writtenAtUs(i - 1), 4'000'000 + 128'000);

    // Four lines of 128 digits and one of 132, each ending CR LF, as answered.
    const std::string file = read("backup.NVM");
    EXPECT_EQ(file, wordsHex(m, 0x1F, 0x00) + "\r\n" + wordsHex(m, 0x3F, 0x20) + "\r\n" +
                        wordsHex(m, 0x5F, 0x40) + "\r\n" + wordsHex(m, 0x7F, 0x60) + "\r\n" +
                        wordsHex(m, 0xA0, 0x80) + "\r\n");
    EXPECT_EQ(file.size(), 4 * 130u + 134u);
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"backup.NVM"});

    // Change the meter's memory (not its identity word), then load the file.
    for (int a = 0; a <= 0xA0; ++a)
        if (a != 0x6D) m.nv[a] = static_cast<std::uint16_t>(m.nv[a] ^ 0x5A5A);
    const auto changed = m.nv;
    peer.bus().forgetCommands();
    const std::int64_t loadStart = f.clock.nowUs();

    ASSERT_TRUE(FileToMeter(f.s, path("backup")));
    const auto lines = heard();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "*1WW1F" + wordsHex(m, 0x1F, 0x00));
    // Block 2 starts at location 3A: its first 20 digits (3F to 3B) are left out.
    EXPECT_EQ(lines[1].substr(0, 6), "*1WR3A");
    EXPECT_EQ(lines[1].size(), 6u + 108u);
    EXPECT_EQ(lines[2].substr(0, 6), "*1WW5F");
    EXPECT_EQ(lines[3].substr(0, 6), "*1WW7F");
    EXPECT_EQ(lines[4].substr(0, 6), "*1WXA0");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(writtenAtUs(5 + i) - writtenAtUs(5 + i - 1), 4'000'000);
    EXPECT_GE(f.clock.nowUs() - loadStart, 5 * 4'000'000);

    for (int a = 0; a <= 0xA0; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(m.nv[a], (a >= 0x3B && a <= 0x3F) ? changed[a] : before[a]);
    }
    EXPECT_EQ(f.s.files.NvmBlock[1].size(), 108u);
}

TEST_F(NvmFiles, FileCommandsGoOutInNormalFormWhileRawSendingIsOn) {
    connect();
    f.s.link.RawSend = 1;
    write("image.NVM", goodImage());
    ASSERT_TRUE(FileToMeter(f.s, path("image.NVM")));
    ASSERT_TRUE(MeterToFile(f.s, path("copy")));
    ASSERT_TRUE(nvmfiles::SendTedsTestFile(f.s, path("image.NVM")));

    const auto w = writes();
    ASSERT_EQ(w.size(), 11u);
    for (const std::string& line : w)
        EXPECT_EQ(line.back(), '\r') << line;
    EXPECT_EQ(f.s.link.RawSend, 1); // the console's setting is back
}

// Bad files: nothing at all reaches the meter, and the box says why.
TEST_F(NvmFiles, ABadImageFileSendsNothing) {
    const std::string good = goodImage();
    std::string shortLine = good, nonHex = good, quoted = good, longLast = good;
    shortLine.erase(130, 1);   // line 2 has 127 digits
    nonHex[3 * 130 + 5] = 'G'; // line 4
    quoted.replace(0, 128, "\"" + std::string(60, '1') + "," + std::string(67, '1') + "\"");
    longLast.insert(4 * 130, "0"); // line 5 has 133
    const std::string fourLines = good.substr(0, 4 * 130);

    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no such file
        const char* title;
        const char* says;
    } const cases[] = {
        {"no such file", std::nullopt, "Open Error", "Cannot find NVM file"},
        {"empty file", std::string(), "Open Error", "Cannot find NVM file"},
        {"a line missing", fourLines, "Open Error", "Cannot find NVM file"},
        {"short line", shortLine, "Error", "Line 2 of "},
        {"character not hex", nonHex, "Error", "Line 4 of "},
        {"quoted item with a comma", quoted, "Error", "Line 1 of "},
        {"last block too long", longLast, "Error", "Line 5 of "},
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.dialogs.shown.clear();
        std::filesystem::remove(path("bad.NVM"));
        if (c.file) write("bad.NVM", *c.file);

        EXPECT_FALSE(FileToMeter(f.s, path("bad")));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, c.title);
        EXPECT_NE(f.dialogs.shown[0].text.find(c.says), std::string::npos)
            << f.dialogs.shown[0].text;
    }
}

TEST_F(NvmFiles, AFailedReadWritesNoFileAndKeepsTheOldOne) {
    struct Case {
        const char* name;
        sim::Faults faults;
        const char* says;
    };
    sim::Faults silentAtThree, garbage;
    silentAtThree.dropAfterCommands = 2;
    garbage.garbage = true;
    const Case cases[] = {
        {"no answer to the third read", silentAtThree, "Block 3 of 5 (*1XW5F)"},
        {"junk for an answer", garbage, "Block 1 of 5 (*1XW1F)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession fresh;
        SimMeterPeer p;
        sim::MeterConfig cfg;
        cfg.address = 1;
        p.addMeter(cfg).faults = c.faults;
        fresh.port.open(1, "9600,n,8,1");
        fresh.port.setPeer(&p);
        write("old.NVM", "what was there before\r\n");

        EXPECT_FALSE(MeterToFile(fresh.s, path("old")));
        EXPECT_EQ(read("old.NVM"), "what was there before\r\n");
        EXPECT_EQ(filesInDir(), std::vector<std::string>{"old.NVM"});
        ASSERT_EQ(fresh.dialogs.shown.size(), 1u);
        EXPECT_EQ(fresh.dialogs.shown[0].title, "Error");
        EXPECT_NE(fresh.dialogs.shown[0].text.find(c.says), std::string::npos)
            << fresh.dialogs.shown[0].text;
        EXPECT_NE(fresh.dialogs.shown[0].text.find("is unchanged"), std::string::npos);
    }
}

TEST_F(NvmFiles, AFileThatCannotBeMadeIsReportedBeforeTheMeterIsAsked) {
    connect();
    const std::string where = path("no such folder/backup");
    EXPECT_FALSE(MeterToFile(f.s, where));
    EXPECT_TRUE(f.port.writes.empty());
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
    EXPECT_EQ(f.dialogs.shown[0].text, "Cannot create NVM file " + where + ".NVM");
}

TEST_F(NvmFiles, CustomCurveGoesToTheConnectedMeterUpperHalfFirst) {
    sim::MeterConfig cfg;
    cfg.family = 3;
    cfg.address = 7;
    sim::Meter& m = peer.addMeter(cfg);
    f.port.open(1, "9600,n,8,1");
    f.port.setPeer(&peer);
    f.s.meter.MeterAddr = "7";
    const std::string lower(84, '1'), upper(84, '2');
    write("curve.PRM", lower + "\r\n" + upper + "\r\nignored\r\n");

    struct Case {
        std::int16_t vf;
        const char* first;
        const char* second;
        int firstHigh, secondHigh;
    } const cases[] = {{0, "*7WL69", "*7WL54", 0x69, 0x54}, {1, "*7WLFF", "*7WLEA", 0xFF, 0xEA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vf);
        peer.bus().forgetCommands();
        f.s.memory.VfCurve = c.vf;
        ASSERT_TRUE(nvmfiles::SendCustomCurveFile(f.s, path("curve")));
        const auto lines = heard();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.first + upper);
        EXPECT_EQ(lines[1], c.second + lower);
        EXPECT_EQ(f.port.writes[1].atUs - f.port.writes[0].atUs, 2'000'000);
        f.port.writes.clear();
        f.clock.advanceMs(500); // the last write reaches the meter
        f.port.readAll();
        EXPECT_EQ(m.nv[c.firstHigh], 0x2222);
        EXPECT_EQ(m.nv[c.secondHigh - 20], 0x1111);
    }
}

TEST_F(NvmFiles, ABadCustomCurveFileSendsNothing) {
    connect();
    const std::string item(84, 'A');
    struct Case {
        const char* name;
        std::string file;
        const char* title;
        const char* says;
    } const cases[] = {
        {"one line", item + "\r\n", "Open Error", "Cannot find Custom Curve file"},
        {"empty", "", "Open Error", "Cannot find Custom Curve file"},
        {"short second item", item + "\r\n" + item.substr(1) + "\r\n", "Error", "Line 2 of "},
        {"not hex", "x" + item.substr(1) + "\r\n" + item + "\r\n", "Error", "Line 1 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.dialogs.shown.clear();
        write("c.PRM", c.file);
        EXPECT_FALSE(nvmfiles::SendCustomCurveFile(f.s, path("c")));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, c.title);
        EXPECT_NE(f.dialogs.shown[0].text.find(c.says), std::string::npos);
    }
}

TEST_F(NvmFiles, TedsTestSendsTheFirstItemToAddressOne) {
    connect();
    write("t.TF1", "0011AABB,rest of line\r\nsecond line\r\n");
    ASSERT_TRUE(nvmfiles::SendTedsTestFile(f.s, path("t")));
    EXPECT_EQ(heard(), std::vector<std::string>{"*1TWA00011AABB"});

    write("empty.TF1", "\r\n");
    EXPECT_FALSE(nvmfiles::SendTedsTestFile(f.s, path("empty")));
    EXPECT_FALSE(nvmfiles::SendTedsTestFile(f.s, path("missing")));
    ASSERT_EQ(f.dialogs.shown.size(), 2u);
    for (const auto& box : f.dialogs.shown) {
        EXPECT_EQ(box.text, "Cannot find TEDS Test file");
        EXPECT_EQ(box.title, "Open Error");
    }
    EXPECT_EQ(f.port.writes.size(), 1u);
}

TEST_F(NvmFiles, EnterRunsTheActionOfTheLastFileMode) {
    connect();
    write("t.TF1", "55");
    write("c.PRM", std::string(84, '3') + "\r\n" + std::string(84, '4'));
    f.s.files.FileMode = nvmfiles::kTedsTest;
    EXPECT_TRUE(nvmfiles::RunFileAction(f.s, path("t")));
    f.s.files.FileMode = nvmfiles::kCustomCurve;
    EXPECT_TRUE(nvmfiles::RunFileAction(f.s, path("c")));
    const auto lines = heard();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "*1TWA055");
    EXPECT_EQ(lines[1].substr(0, 6), "*7WL69");
}

} // namespace
