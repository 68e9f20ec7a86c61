/*
 * Checks the jumper help end to end. fileName and readTopic pick a topic's text out of a pair of
 * index and text files, and shownLines turns that text into panel lines. The two jumper windows
 * show their board, read their topic when shown and put a note in the panel when a file is
 * missing. HelpFolder writes such file pairs into a temporary folder, which the JumperWindows
 * fixture makes the session's appFolder, so each window reads what the test wrote. The last tests
 * drive the windows and the File entries from the real main menu.
 */
#include "app/jumpers/HelpText.h"
#include "app/jumpers/InterfaceBoardJumpersWindow.h"
#include "app/jumpers/InterfaceBoardRevFJumpersWindow.h"
#include "app/ui/MainMenuWindow.h"
#include "app/ui/MenuFeatures.h"
#include "app/ui/PictureBox.h"
#include "nvmfiles/NvmFiles.h"

#include "FakeSession.h"
#include "TempFolder.h"
#include "TestApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace app;
using namespace session;

namespace {

// A folder with a help pair "Help13": `records` index records, the texts
// given placed one after another.
class HelpFolder {
  public:
    // Each index record holds the 1-based position of its text in the text file and the text's
    // length, and the texts follow one another with no separator. With 80 records and texts at 76,
    // 79 and 80 (14, 8 and 10 characters), records 1-76 start at 1, records 77-79 start at 15 and
    // record 80 starts at 23; a record without text gets length 0.
    void write(int records, const std::map<int, std::string>& texts) {
        std::string text, index;
        for (int r = 1; r <= records; ++r) {
            auto it = texts.find(r);
            const std::string body = it == texts.end() ? "" : it->second;
            index += app::encodeRecord(
                {static_cast<float>(text.size() + 1), static_cast<std::int16_t>(body.size())});
            text += body;
        }
        folder_.write("Help13.S10", text);
        folder_.write("Help13.R10", index);
    }
    void writeIndex(const std::string& bytes) { folder_.write("Help13.R10", bytes); }
    std::string path() const { return folder_.path(); }

  private:
    TempFolder folder_;
};

TEST(HelpFiles, TopicHundredsNameThePairAndItsLastDigitsTheRecord) {
    // Topic 1376 and topic 1380 both fall in the pair named Help13, and their last two digits, 76
    // and 80, are the records read.
    EXPECT_EQ(app::fileName(1376, ".S10"), "Help13.S10");
    EXPECT_EQ(app::fileName(1380, ".R10"), "Help13.R10");
    EXPECT_EQ(app::fileName(25401, ".S10"), "Help54.S10"); // the last two characters
    // 512 has one digit above its last two, so the name has a single digit.
    EXPECT_EQ(app::fileName(512, ".S10"), "Help5.S10");

    HelpFolder folder;
    folder.write(80, {{76, "standard board"}, {79, "not this"}, {80, "revision F"}});
    EXPECT_EQ(app::readTopic(folder.path(), 1376), "standard board");
    // Record 80 is read from position 23 for 10 characters, after the 14 and 8 characters of
    // records 76 and 79.
    EXPECT_EQ(app::readTopic(folder.path(), 1380), "revision F");
    // A record in the index with no text: position 1, length 0.
    EXPECT_EQ(app::readTopic(folder.path(), 1377), "");
}

TEST(HelpFiles, WhatCannotBeReadGivesNoText) {
    HelpFolder folder;
    EXPECT_EQ(app::readTopic(folder.path(), 1376), std::nullopt); // no files at all

    folder.write(76, {{76, "standard board"}});
    EXPECT_EQ(app::readTopic(folder.path(), 1380), std::nullopt); // beyond the index

    // A record pointing past the end of the text file, or at nonsense.
    folder.writeIndex(std::string(75 * 6, '\0') + app::encodeRecord({1000.0f, 10}));
    EXPECT_EQ(app::readTopic(folder.path(), 1376), std::nullopt);
    // A negative length is refused even though position 1 lies inside the text.
    folder.writeIndex(std::string(75 * 6, '\0') + app::encodeRecord({1.0f, -5}));
    EXPECT_EQ(app::readTopic(folder.path(), 1376), std::nullopt);
    // Only three bytes of record 76 are present, fewer than the six a record takes.
    folder.writeIndex(std::string(75 * 6 + 3, '\0')); // record cut short
    EXPECT_EQ(app::readTopic(folder.path(), 1376), std::nullopt);
}

TEST(HelpFiles, DollarJoinsPiecesAndLineBreaksStartLines) {
    using V = std::vector<std::string>;
    // The '$' is dropped and the pieces on either side join into one line.
    EXPECT_EQ(app::shownLines("RS232$RS485"), (V{"RS232RS485"}));
    // A line break that ends the text adds no empty last line.
    EXPECT_EQ(app::shownLines("one$\r\ntwo$three\r\n"), (V{"one", "twothree"}));
    // A lone \n or a lone \r breaks a line just as \r\n does.
    EXPECT_EQ(app::shownLines("a\nb\rc"), (V{"a", "b", "c"}));
    EXPECT_EQ(app::shownLines(""), (V{""}));
}

TEST(HelpFiles, TheDeliveredFilesHoldBothTopics) {
    // These are the files in the HELP_BUILT_DIR folder, not files written by the test.
    const auto standard = app::readTopic(HELP_BUILT_DIR, 1376);
    const auto revF = app::readTopic(HELP_BUILT_DIR, 1380);
    ASSERT_TRUE(standard && revF);
    EXPECT_NE(standard->find("RS-485"), std::string::npos);
    EXPECT_NE(standard->find("manual"), std::string::npos);
    EXPECT_NE(revF->find("Rev F"), std::string::npos);
    // Each delivered topic comes to at most 13 shown lines.
    EXPECT_LE(app::shownLines(*standard).size(), 13u);
    EXPECT_LE(app::shownLines(*revF).size(), 13u);
}

class JumperWindows : public ::testing::Test {
  protected:
    // qt is declared first, so it is constructed before fs and before any window the tests make.
    QtAppFirst qt;
    FakeSession fs;
    Session& s = fs.s;
    HelpFolder folder;

    void SetUp() override {
        // Topic 76's text puts a joining '$' and a line break through a window. helpFolder stays
        // empty, so the windows read their help from appFolder.
        folder.write(80, {{76, "Standard$board\r\nsecond line"}, {80, "Rev F board"}});
        s.appFolder = folder.path();
    }
};

TEST_F(JumperWindows, EachShowsItsBoardAndItsTopic) {
    InterfaceBoardJumpersWindow standard(s, fs.printer);
    InterfaceBoardRevFJumpersWindow revF(s, fs.printer);
    EXPECT_EQ(standard.objectName(), "frmJRS232");
    EXPECT_EQ(standard.windowTitle(), "RS232/485 Digital Interface Board");
    EXPECT_EQ(revF.objectName(), "frmJRS232F");
    EXPECT_EQ(revF.windowTitle(), "RS232/485 Digital Interface Board  Rev F");

    // Both windows share the JumperWindow base, so one loop checks the controls they have in
    // common.
    for (JumperWindow* w :
         {static_cast<JumperWindow*>(&standard), static_cast<JumperWindow*>(&revF)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        for (const char* name : {"Shape1", "Shape14", "Label1", "Label2", "Label7", "Image1",
                                 "Shape3", "Shape12", "Label3", "Picture1", "cmdPrinter", "cmdOK"})
            EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
        EXPECT_EQ(w->findChild<QLabel*>("Label7")->text(), "RS232   RS485  ");
        EXPECT_EQ(w->findChild<QLabel*>("Label1")->text(), " 1-");
        EXPECT_EQ(w->cmdPrinter()->text(), "Printer");
    }
    EXPECT_NE(standard.findChild<QWidget*>("Image2"), nullptr);
    EXPECT_EQ(standard.findChild<QWidget*>("Image3"), nullptr);
    EXPECT_NE(revF.findChild<QWidget*>("Image3"), nullptr);
    EXPECT_EQ(revF.findChild<QLabel*>("Label4")->text(), "Rev F");

    standard.show();
    revF.show();
    EXPECT_EQ(standard.HelpTopic(), 1376);
    // The '$' in "Standard$board" joins the two pieces, and the \r\n starts "second line".
    EXPECT_EQ(standard.helpLines(), (std::vector<std::string>{"Standardboard", "second line"}));
    EXPECT_EQ(revF.helpLines(), (std::vector<std::string>{"Rev F board"}));
    EXPECT_FALSE(standard.Picture1()->isBlank());
}

TEST_F(JumperWindows, MissingHelpSaysSoInThePanel) {
    // Without the index file the topic cannot be read, so the panel carries a note in place of the
    // text.
    std::filesystem::remove(folder.path() + "/Help13.R10");
    InterfaceBoardJumpersWindow w(s, fs.printer);
    w.show();
    ASSERT_FALSE(w.helpLines().empty());
    EXPECT_NE(w.helpLines()[0].find("help text for this window is missing"), std::string::npos);
    // It names the folder looked in (an installed copy's help is not beside it).
    EXPECT_NE(w.helpLines()[0].find("Help13.R10 in " + folder.path() + ")"), std::string::npos)
        << w.helpLines()[0];
    EXPECT_FALSE(w.Picture1()->isBlank());

    // An index of 76 records holds topic 1376 but not 1380, so the Rev F window also gets the
    // note.
    folder.write(76, {{76, "only the standard board"}});
    InterfaceBoardRevFJumpersWindow f(s, fs.printer);
    f.show();
    EXPECT_NE(f.helpLines()[0].find("missing"), std::string::npos);
}

// An installed program works in the user's folder and reads its help files
// from the data folder.
TEST_F(JumperWindows, HelpComesFromTheHelpFolderWhenOneIsSet) {
    // work is an empty folder, so the help text can only come from helpFolder.
    TempFolder work;
    s.appFolder = work.path();
    s.helpFolder = folder.path();
    InterfaceBoardRevFJumpersWindow w(s, fs.printer);
    w.show();
    EXPECT_EQ(w.helpLines(), (std::vector<std::string>{"Rev F board"}));

    // Missing there, the note names that folder, not the one worked in.
    std::filesystem::remove(folder.path() + "/Help13.R10");
    // ShowHelpText reads the topic again, so the removal shows without making a new window.
    w.ShowHelpText();
    ASSERT_FALSE(w.helpLines().empty());
    EXPECT_NE(w.helpLines()[0].find(" in " + folder.path() + ")"), std::string::npos)
        << w.helpLines()[0];
}

TEST_F(JumperWindows, PrinterPrintsTheWindowAndOkClosesIt) {
    InterfaceBoardJumpersWindow w(s, fs.printer);
    w.show();
    QTest::mouseClick(w.cmdPrinter(), Qt::LeftButton);
    ASSERT_EQ(fs.printer.printed.size(), 1u);
    // The printed image is in device pixels: the window's size times its devicePixelRatio.
    EXPECT_EQ(fs.printer.printed[0].size(), w.size() * w.devicePixelRatio());
    QTest::mouseClick(w.cmdOK(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(JumperWindows, MainMenuShowsTheHourglassWhileOneIsOpen) {
    MainMenuWindow menu(s);
    // endApplication does nothing here, so nothing the menu does ends the test run.
    menu.endApplication = [] {};
    connectFiles(menu, s, fs.printer);
    menu.show();

    menu.action("mnuRS232")->trigger();
    // While the jumper window it opened is up, the menu shows the wait cursor; the jumper window
    // itself keeps the arrow.
    EXPECT_EQ(menu.cursor().shape(), Qt::WaitCursor);
    auto windows = menu.findChildren<InterfaceBoardJumpersWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[0]->cursor().shape(), Qt::ArrowCursor);

    // Again while open: the same window, its text shown again.
    menu.action("mnuRS232")->trigger();
    // A second trigger finds the open window instead of making another.
    EXPECT_EQ(menu.findChildren<InterfaceBoardJumpersWindow*>().size(), 1);

    menu.action("mnuRS232F")->trigger();
    ASSERT_EQ(menu.findChildren<InterfaceBoardRevFJumpersWindow*>().size(), 1);
    EXPECT_EQ(menu.findChildren<InterfaceBoardRevFJumpersWindow*>()[0]->helpLines()[0],
              "Rev F board");

    menu.activate(); // back at the main menu
    EXPECT_NE(menu.cursor().shape(), Qt::WaitCursor);
}

TEST_F(JumperWindows, FileMenuCommandsOpenTheFileNameBox) {
    MainMenuWindow menu(s);
    menu.endApplication = [] {};
    connectFiles(menu, s, fs.printer);
    menu.show();
    // The box starts out holding a single space.
    EXPECT_EQ(menu.txtFileName()->text(), " ");

    struct Case {
        const char* entry;
        std::int16_t mode;
        const char* prompt;
        std::int16_t vf;
    } const cases[] = {
        {"mnuMeter2File", 1, "File Name to Save NVM (.NVM)", 0},
        {"mnuFile2Meter", 2, "File Name to Retrieve NVM (.NVM)", 0},
        {"mnuTEDSTest", 3, "File Name of TEDS test file (TF1)", 0},
        {"mnuSendVFCC", 0, "Enter Name of Custom Curve Parameter File (Extension .PRM)", 1},
        {"mnuSendCC", 0, "Enter Name of Custom Curve Parameter File (Extension .PRM)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Each entry is enabled first, because Send VF Custom Curve starts out disabled, as the
        // main-menu tests show.
        menu.action(c.entry)->setEnabled(true);
        menu.action(c.entry)->trigger();
        // FileMode is 1, 2 or 3 for the three NVMFile entries and 0 for both curve sends. VfCurve
        // is 1 only for the VF send.
        EXPECT_EQ(s.files.FileMode, c.mode);
        EXPECT_EQ(s.memory.VfCurve, c.vf);
        EXPECT_EQ(menu.lblFileName()->text(), c.prompt);
        EXPECT_TRUE(menu.txtFileName()->isVisible());
        EXPECT_TRUE(menu.txtFileName()->isEnabled());
    }
}

} // namespace
