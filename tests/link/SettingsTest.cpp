#include "link/Settings.h"

#include "FakeSession.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace meterlink;
using namespace session;

namespace {

struct LoadCase {
    const char* name;
    std::optional<std::string> fileBytes; // nothing: no file at all
    std::string expectLine;
    int meterType, baudIdx, comPort;
    std::string typeName;
    std::string fileAfter; // what the file holds after loading
};

class SettingsLoad : public ::testing::TestWithParam<LoadCase> {};

// A session working in a folder of its own whose settings file holds
// `bytes` (nothing: no file), loaded.
struct LoadedFromFolder {
    TempFolder dir;
    FakeSession fs;
    SettingsFile file{fs.s};
    explicit LoadedFromFolder(const std::optional<std::string>& bytes) {
        fs.s.appFolder = dir.path();
        if (bytes) dir.write("Settings.SSS", *bytes);
        file.load();
    }
};

TEST_P(SettingsLoad, ReadsOrRestoresTheLine) {
    const LoadCase& c = GetParam();
    LoadedFromFolder loaded(c.fileBytes);
    const TempFolder& dir = loaded.dir;
    const FakeSession& fs = loaded.fs;

    EXPECT_EQ(fs.s.settings.SettingsLine, c.expectLine);
    EXPECT_EQ(fs.s.meter.MeterType, c.meterType);
    EXPECT_EQ(fs.s.settings.BaudIdx, c.baudIdx);
    EXPECT_EQ(fs.s.settings.ComPort, c.comPort);
    EXPECT_EQ(fs.s.meter.MeterTypeName, c.typeName);
    EXPECT_EQ(dir.read("Settings.SSS"), c.fileAfter);
    EXPECT_TRUE(fs.dialogs.shown.empty()) << "a usable folder needs no message";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoad,
    ::testing::Values(LoadCase{"counter_600_port12", "3112x\r\n", "3112x", 3, 1, 12, "Counter",
                               "3112x\r\n"},
                      LoadCase{"only_first_line", "2603?\r\n15021\r\n", "2603?", 2, 6, 3,
                               "Weight Meter", "2603?\r\n15021\r\n"},
                      LoadCase{"baud_digit_7", "1702\r\n", "15021", 1, 5, 2, "DPM", "15021\r\n"},
                      LoadCase{"port_0", "15001\r\n", "15021", 1, 5, 2, "DPM", "15021\r\n"},
                      LoadCase{"empty_file", "", "15021", 1, 5, 2, "DPM", "15021\r\n"},
                      LoadCase{"no_file", std::nullopt, "15021", 1, 5, 2, "DPM", "15021\r\n"},
                      LoadCase{"family_8", "8401", "8401", 8, 4, 1, "Zeblin HH", "8401"},
                      LoadCase{"family_without_name", "5401z", "5401z", 5, 4, 1, "", "5401z"},
                      LoadCase{"family_not_digit", "x401z", "x401z", 0, 4, 1, "Unknown", "x401z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsTitle, FamilyNameFollowsTheCaption) {
    EXPECT_EQ(establishTitle("Counter"), "Establish Communications Counter");
    EXPECT_EQ(establishTitle(""), "Establish Communications");
}

TEST(SettingsSave, KeepsTheFifthCharacterAndTheRestOfTheLine) {
    TempFolder dir;
    FakeSession fs;
    fs.s.appFolder = dir.path();
    dir.write("Settings.SSS", "3112x\r\n");
    SettingsFile file(fs.s);
    file.load();

    // A counter found on port 1 at 19200 baud.
    fs.s.meter.setFamily(Family::Counter);
    fs.s.settings.BaudIdx = 6;
    fs.s.settings.ComPort = 1;
    EXPECT_TRUE(file.save());
    EXPECT_EQ(dir.read("Settings.SSS"), "3601x\r\n");
    EXPECT_EQ(fs.s.settings.SettingsLine, "3601x");

    // The line read back gives the same values.
    file.load();
    EXPECT_EQ(fs.s.meter.family(), Family::Counter);
    EXPECT_EQ(fs.s.settings.BaudIdx, 6);
    EXPECT_EQ(fs.s.settings.ComPort, 1);
}

TEST(SettingsSave, FieldsStayInPlace) {
    struct Case {
        std::string line;
        int type, baud, port;
        std::string expect;
    } cases[] = {
        {"15021", 1, 0, 9, "10091"},
        {"15021abc", 2, 3, 47, "23471abc"},
        // A family code of two digits would shift the port into the wrong place.
        {"15021", 31, 5, 2, "05021"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updatedSettingsLine(c.line, c.type, c.baud, c.port), c.expect) << c.line;
}

// Whether a reading window reconnects by itself is position 6: a file from
// before the choice (no position 6) means on, and writing it keeps the rest.
TEST(SettingsReconnect, PositionSixOffOnlyWhenZeroAndWrittenKeepingTheRest) {
    struct Case {
        std::optional<std::string> file;
        bool loaded;
        bool chosen;
        std::string written;
    } cases[] = {
        {"15021\r\n", true, false, "150210\r\n"},
        {std::nullopt, true, false, "150210\r\n"},
        {"3112x0tail\r\n", false, true, "3112x1tail\r\n"},
        {"150219\r\n", true, true, "150211\r\n"}, // any other character is on
        {"1502\r\n", true, false, "150210\r\n"},  // filled out from the default line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.value_or("no file"));
        LoadedFromFolder loaded(c.file);
        TempFolder& dir = loaded.dir;
        FakeSession& fs = loaded.fs;
        SettingsFile& file = loaded.file;
        EXPECT_EQ(fs.s.settings.reconnectWhenLost, c.loaded);

        fs.s.settings.reconnectWhenLost = c.chosen;
        EXPECT_TRUE(file.saveReconnect());
        EXPECT_EQ(dir.read("Settings.SSS"), c.written);
        // A later Establish keeps the choice.
        fs.s.settings.ComPort = 7;
        EXPECT_TRUE(file.save());
        fs.s.settings.reconnectWhenLost = !c.chosen;
        file.load();
        EXPECT_EQ(fs.s.settings.reconnectWhenLost, c.chosen);
        EXPECT_EQ(fs.s.settings.ComPort, 7);
    }
}

// A folder where the file can be neither read nor created: the default line
// from memory, and one message however often it is loaded or saved.
TEST(SettingsUnusable, RunsOnTheDefaultLineAndTellsOnce) {
    TempFolder dir;
    struct Where {
        const char* what;
        std::string folder;
    } wheres[] = {
        {"missing folder", dir.file("no-such-folder")},
        {"file is a folder", dir.path()},
    };
    std::filesystem::create_directory(dir.file("Settings.SSS"));

    for (const auto& w : wheres) {
        SCOPED_TRACE(w.what);
        FakeSession fs;
        fs.s.appFolder = w.folder;
        SettingsFile file(fs.s);
        file.load();
        EXPECT_EQ(fs.s.settings.SettingsLine, "15021");
        EXPECT_EQ(fs.s.meter.family(), Family::Dpm);
        EXPECT_EQ(fs.s.settings.BaudIdx, 5);
        EXPECT_EQ(fs.s.settings.ComPort, 2);
        EXPECT_EQ(fs.s.meter.MeterTypeName, "DPM");

        file.load(); // a resize loads again
        fs.s.settings.ComPort = 1;
        EXPECT_FALSE(file.save());
        EXPECT_EQ(fs.s.settings.SettingsLine, "15011") << "the values still held in memory";

        ASSERT_EQ(fs.dialogs.shown.size(), 1u);
        // It names the folder in use: an installed copy works in the user's
        // configuration folder, not beside the program.
        EXPECT_EQ(fs.dialogs.shown[0].text,
                  "Settings cannot be saved: Settings.SSS in " + w.folder +
                      " can be neither read nor written. The program runs on the default "
                      "settings.");
    }
}

// Something named Settings.SSS that is no plain file (a FIFO would block
// the window as it opens, a device would read without end) is treated like
// an unreadable file: the default line from memory, one "Open Error"
// message, and the thing itself left alone.
TEST(SettingsUnusable, NoPlainFileIsNeitherReadNorWritten) {
    struct Kind {
        const char* what;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"link to a device",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"dangling link",
         [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        TempFolder dir;
        k.make(dir.file("Settings.SSS"));
        FakeSession fs;
        fs.s.appFolder = dir.path();
        SettingsFile file(fs.s);
        file.load();
        EXPECT_EQ(fs.s.settings.SettingsLine, "15021");
        EXPECT_EQ(fs.s.settings.ComPort, 2);
        EXPECT_FALSE(file.save());
        ASSERT_EQ(fs.dialogs.shown.size(), 1u);
        EXPECT_EQ(fs.dialogs.shown[0].title, "Open Error");
        EXPECT_FALSE(std::filesystem::is_regular_file(
            std::filesystem::symlink_status(dir.file("Settings.SSS"))));
    }
}

// A huge first line: only its first 4 KiB are read, and only those are
// written back.
TEST(SettingsLoad, LongLineIsReadOnlyInPart) {
    TempFolder dir;
    dir.write("Settings.SSS", "3112x" + std::string(5'000'000, 'y') + "\r\n15021\r\n");
    FakeSession fs;
    fs.s.appFolder = dir.path();
    SettingsFile file(fs.s);
    file.load();
    EXPECT_EQ(fs.s.meter.family(), Family::Counter);
    EXPECT_EQ(fs.s.settings.ComPort, 12);
    EXPECT_EQ(fs.s.settings.SettingsLine.size(), 4096u);
    fs.s.settings.ComPort = 1;
    EXPECT_TRUE(file.save());
    EXPECT_EQ(std::filesystem::file_size(dir.file("Settings.SSS")), 4096u + 2);
    EXPECT_EQ(dir.read("Settings.SSS").substr(0, 6), "3101xy");
}

} // namespace
