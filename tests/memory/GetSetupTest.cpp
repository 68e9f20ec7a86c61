#include "MemoryWindowFixture.h"

#include "memory/GetSetup.h"
#include "memory/SetupImage.h"

#include <map>

namespace {

class GetSetupTest : public MemoryWindowTest {
  protected:
    std::map<std::string, bool> menus;
    std::vector<std::string> captions; // every caption the label showed, in order
    bool hourglassSeen = false;

    void run() {
        f.pump.onYield = [this] {
            const std::string c = lblGPText->text().toStdString();
            if (captions.empty() || captions.back() != c) captions.push_back(c);
            hourglassSeen |= menuWindow->cursor().shape() == Qt::WaitCursor;
        };
        GetSetupView view;
        view.lblGPText = lblGPText;
        view.window = menuWindow;
        view.setMenuEnabled = [this](const std::string& name, bool on) { menus[name] = on; };
        GetSetup(f.s, view);
        f.pump.onYield = nullptr;
        f.port.readAll(); // lets the meter finish what it heard last
    }
    // When the program wrote the n-th command.
    std::int64_t writtenAtUs(size_t n) const { return f.port.writes.at(n).atUs; }
};

const char* const kFailure = "Failed to Get data, check connections and restart program.";
const char* const kSuccess = "Getting data from the DPM.  Data received O.K.";

TEST_F(GetSetupTest, ReadsTheImageProbesTheConfigurationAndEnablesTheMenus) {
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    const std::string stored = hex4(storedConfig);
    run();

    const std::vector<std::string> expected = {
        "XU1D", "X26D", "G130", "W1151" + stored.substr(1), "G1DE", "W115" + stored};
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(meter.nv[0x15], storedConfig);

    // The pauses between the commands: 1 s after each setup read, 0.3 s after
    // each RAM read, 1 s after each write.
    for (auto [from, to, atLeastUs] : {std::tuple{0, 1, 1'000'000},
                                       {1, 2, 1'000'000},
                                       {2, 3, 300'000},
                                       {3, 4, 1'000'000},
                                       {4, 5, 300'000}})
        EXPECT_GE(writtenAtUs(size_t(to)) - writtenAtUs(size_t(from)), atLeastUs)
            << from << "->" << to;

    const std::string& image = f.s.memory.SetupImage;
    ASSERT_EQ(image.size(), 128u);
    EXPECT_EQ(image.substr(0, 4), hex4(meter.nv[0x1D]));
    EXPECT_EQ(image.substr(116, 4), hex4(meter.nv[0x00]));
    EXPECT_EQ(image.substr(120, 4), hex4(meter.nv[0x6D]));
    EXPECT_EQ(image.substr(48, 2), hex2of(meter.ram[0x30])); // the working option byte
    EXPECT_NE(image.substr(48, 2), hex2of(meter.nv[0x11] >> 8)) << "the sim's fitted bits";
    EXPECT_EQ(f.s.meter.MeterVersion, GetBits(image, 7, 0, 121));
    EXPECT_EQ(f.s.meter.MeterVersion, meter.version());

    EXPECT_EQ(captions.front(), "Getting data from the  DPM");
    EXPECT_EQ(lblGPText->text().toStdString(), kSuccess);
    EXPECT_FALSE(lblGPText->isHidden());
    EXPECT_EQ(labelColour(), 0x00FF00u);
    for (const char* menu : kGetSetupMenus)
        EXPECT_TRUE(menus[menu]) << menu;
    EXPECT_EQ(menus.size(), 7u);
    EXPECT_EQ(f.s.memory.RamHeld, 0);
    EXPECT_TRUE(hourglassSeen);
    EXPECT_NE(menuWindow->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(f.s.link.busy, 0);
}

TEST_F(GetSetupTest, KeepsTheFamilyAndTheMeterTypeByteAsRead) {
    sim::Meter& meter = connect(3);
    run();
    EXPECT_EQ(f.s.meter.MeterType, 3);
    EXPECT_EQ(f.s.memory.SetupImage.substr(122, 2), hex2of(meter.nv[0x6D]));
    EXPECT_EQ(GetBits(f.s.memory.SetupImage, 7, 0, 123), 3);
    EXPECT_EQ(captions.front(), "Getting data from the  Counter");
    EXPECT_EQ(lblGPText->text().toStdString(), kSuccess);
}

TEST_F(GetSetupTest, NoAnswerToTheFirstReadKeepsThePreviousImage) {
    sim::Meter& meter = connect(1);
    meter.faults.silent = true;
    f.s.memory.SetupImage = "previous";
    f.s.meter.MeterVersion = 7;
    run();
    EXPECT_EQ(heard(), std::vector<std::string>{"XU1D"});
    EXPECT_EQ(f.s.memory.SetupImage, "previous");
    EXPECT_EQ(f.s.meter.MeterVersion, 7);
    EXPECT_EQ(lblGPText->text().toStdString(), kFailure);
    EXPECT_NE(menuWindow->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(labelColour(), 0xFF0000u);
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(f.s.link.busy, 0);
}

TEST_F(GetSetupTest, NoAnswerToTheSecondReadLeavesTheFirstAnswerOnly) {
    sim::Meter& meter = connect(2);
    meter.faults.dropAfterCommands = 1;
    f.s.meter.MeterVersion = 7;
    run();
    EXPECT_EQ(heard(), (std::vector<std::string>{"XU1D", "X26D"}));
    EXPECT_EQ(f.s.memory.SetupImage.size(), 120u);
    EXPECT_EQ(GetBits(f.s.memory.SetupImage, 7, 0, 121), 0);
    EXPECT_EQ(f.s.meter.MeterVersion, 7);
    EXPECT_EQ(captions.front(), "Getting data from the  Weight Meter");
    EXPECT_EQ(lblGPText->text().toStdString(), kFailure);
    EXPECT_EQ(labelColour(), 0xFF0000u);
    EXPECT_TRUE(menus.empty());
}

TEST_F(GetSetupTest, NoAnswerToTheRamReadKeepsTheStoredOptionByte) {
    sim::Meter& meter = connect(1);
    const std::string stored = hex4(meter.nv[0x15]);
    line.lose = {"*0G130"};
    run();
    EXPECT_EQ(heard(), (std::vector<std::string>{"XU1D", "X26D", "W1151" + stored.substr(1), "G1DE",
                                                 "W115" + stored}));
    EXPECT_EQ(f.s.memory.SetupImage.substr(48, 2), hex2of(meter.nv[0x11] >> 8));
    EXPECT_EQ(lblGPText->text().toStdString(), kSuccess);
    EXPECT_EQ(labelColour(), 0x00FF00u);
    EXPECT_EQ(menus.size(), 7u);
}

// A short first answer has no whole configuration word to write back, so
// nothing is written to the meter.
TEST_F(GetSetupTest, ShortAnswerWritesNoConfigurationWord) {
    sim::Meter& meter = connect(1);
    const std::uint16_t storedConfig = meter.nv[0x15];
    line.lose = {"*0XU1D"};
    // The meter answers the first read with part of a word.
    f.port.deliverAtMs(30, "0123\r");
    run();
    EXPECT_EQ(f.s.memory.SetupImage.substr(0, 4), "0123");
    for (const std::string& c : heard())
        EXPECT_NE(c.substr(0, 4), "W115") << c;
    EXPECT_EQ(meter.nv[0x15], storedConfig);
    EXPECT_EQ(lblGPText->text().toStdString(), kSuccess);
}

} // namespace
