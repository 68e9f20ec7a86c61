/*
 * Drives FileNameBox, which works a prompt label and a line edit to take a file name for the file
 * command set by its mode, on a session linked to a simulated peer. open sets the prompt and
 * FileMode and shows and enables both controls. Enter runs the command unless the link is busy. A
 * completed command empties and hides the box, while a failing one keeps the text and adds one
 * message. The tests check the lines the peer heard and the files written, including names that
 * are not ASCII.
 */
#include "FilesFixture.h"
#include "TestApp.h"

#include "link/Transport.h"
#include "nvmfiles/NvmFiles.h"
#include "nvmfiles/ui/FileNameBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

using namespace meterlink;
using namespace nvmfiles;

namespace {

class FileNameBoxTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        testApp();
        window = std::make_unique<QWidget>();
        // Both controls start hidden and disabled, so boxShown can only pass once open has shown
        // and enabled them.
        lbl =
            new QLabel(" Enter Name of Custom Curve Parameter File (Extension .PRM)", window.get());
        txt = new QLineEdit(" ", window.get());
        other = new QLineEdit(window.get());
        for (QWidget* w : {static_cast<QWidget*>(lbl), static_cast<QWidget*>(txt)}) {
            w->hide();
            w->setEnabled(false);
        }
        // The box gets the label and edit it works; all three are children of window and are
        // deleted with it.
        box = new FileNameBox(f.s, lbl, txt, window.get());
        window->show();
        connect();
    }

    // Pressing Return in the edit is what runs the action; setting the text alone does nothing.
    void type(const std::string& name) {
        txt->setText(QString::fromStdString(name));
        QTest::keyClick(txt, Qt::Key_Return);
    }
    // The event goes straight to the edit, so each test chooses the focus reason without moving
    // real focus.
    void focusOut(Qt::FocusReason why) {
        QFocusEvent e(QEvent::FocusOut, why);
        QCoreApplication::sendEvent(txt, &e);
    }
    // All three checks are needed, so a box that is visible but disabled, or an edit without its
    // label, does not count as shown.
    bool boxShown() const { return txt->isVisible() && txt->isEnabled() && lbl->isVisible(); }

    std::unique_ptr<QWidget> window;
    QLabel* lbl = nullptr;
    QLineEdit* txt = nullptr;
    QLineEdit* other = nullptr;
    FileNameBox* box = nullptr;
};

TEST_F(FileNameBoxTest, EachMenuCommandShowsItsPromptAndSetsTheMode) {
    for (std::int16_t mode : {nvmfiles::kMeterToFile, nvmfiles::kFileToMeter, nvmfiles::kTedsTest,
                              nvmfiles::kCustomCurve}) {
        SCOPED_TRACE(mode);
        // Putting the box away before each open makes every mode start from a hidden box.
        box->putAway(false);
        box->open(mode);
        EXPECT_TRUE(boxShown());
        EXPECT_EQ(f.s.files.FileMode, mode);
        EXPECT_EQ(lbl->text().toStdString(), nvmfiles::promptFor(mode));
    }
}

TEST_F(FileNameBoxTest, EnterRunsTheActionAndACompletedOneEmptiesAndHidesTheBox) {
    write("t.TF1", "0102");
    box->open(nvmfiles::kTedsTest);
    type(path("t"));
    // The two bytes 0102 of t.TF1 go out as the single line *1TWA00102.
    EXPECT_EQ(heard(), std::vector<std::string>{"*1TWA00102"});
    EXPECT_FALSE(txt->isVisible());
    EXPECT_FALSE(txt->isEnabled());
    EXPECT_FALSE(lbl->isVisible());
    EXPECT_TRUE(txt->text().isEmpty());
    EXPECT_EQ(f.s.link.busy, 0);
}

TEST_F(FileNameBoxTest, AFailedActionKeepsTheBoxAndItsText) {
    box->open(nvmfiles::kFileToMeter);
    type(path("missing"));
    EXPECT_TRUE(boxShown());
    EXPECT_EQ(txt->text().toStdString(), path("missing"));
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].text, "Cannot find NVM file " + path("missing.NVM"));
    EXPECT_TRUE(f.port.writes.empty());
}

TEST_F(FileNameBoxTest, EnterIsRefusedWhileTheLinkIsBusy) {
    write("t.TF1", "0102");
    box->open(nvmfiles::kTedsTest);
    {
        // While held, the link is busy, so Enter sends nothing and the box stays up. The hold ends
        // at the closing brace.
        LinkBusy held(f.s);
        type(path("t"));
    }
    EXPECT_TRUE(f.port.writes.empty());
    EXPECT_TRUE(boxShown());
}

TEST_F(FileNameBoxTest, MovingToAnotherControlPutsTheBoxAwayWithItsText) {
    box->open(nvmfiles::kMeterToFile);
    txt->setText("kept");
    // A menu or a message box taking the focus for a while is no move.
    focusOut(Qt::PopupFocusReason);
    focusOut(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(boxShown());

    focusOut(Qt::TabFocusReason);
    EXPECT_FALSE(txt->isVisible());
    EXPECT_FALSE(txt->isEnabled());
    EXPECT_FALSE(lbl->isVisible());
    EXPECT_EQ(txt->text(), "kept");
}

// Names go to the file system as typed, whatever their characters: two
// names Latin-1 cannot write are two files, and a name saved is found again.
TEST_F(FileNameBoxTest, NamesReachTheFileSystemAsTyped) {
    const std::string chinese = "\xE6\xB5\x8B\xE8\xAF\x95";  // two CJK characters
    const std::string japanese = "\xE8\xA9\xA6\xE9\xA8\x93"; // two others
    const std::string zaehler = "Z\xC3\xA4hler";             // Z, a with diaeresis, hler
    for (const std::string& name : {chinese, japanese, zaehler}) {
        SCOPED_TRACE(name);
        box->open(nvmfiles::kMeterToFile);
        type(path(name));
        // The message text is read only when the assertion fails, so the empty vector is never
        // indexed.
        ASSERT_TRUE(f.dialogs.shown.empty()) << f.dialogs.shown[0].text;
    }
    auto names = filesInDir();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{chinese + ".NVM", japanese + ".NVM", zaehler + ".NVM"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // The saved image is 4 × 130 + 134 = 654 characters; the empty-name test below sends 128
    // characters of the first 130 and 132 of the last 134.
    EXPECT_EQ(read(chinese + ".NVM").size(), 4 * 130u + 134u);

    // Loading each kind of file by such a name sends it.
    peer.bus().forgetCommands();
    write("Kurve " + zaehler + ".PRM", std::string(84, '1') + "\r\n" + std::string(84, '2'));
    write(chinese + ".TF1", "0A0B");
    box->open(nvmfiles::kFileToMeter);
    type(path(zaehler));
    box->open(nvmfiles::kCustomCurve);
    type(path("Kurve " + zaehler));
    box->open(nvmfiles::kTedsTest);
    type(path(chinese));
    EXPECT_TRUE(f.dialogs.shown.empty());
    const auto lines = heard();
    // Eight lines: five for the NVM image, two for the curve's two lines and one for the TEDS
    // file.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].substr(0, 6), "*1WW1F");
    EXPECT_EQ(lines[4].substr(0, 6), "*1WXA0");
    // The curve file's second line goes out first as *7WL69, then its first line as *7WL54.
    EXPECT_EQ(lines[5], "*7WL69" + std::string(84, '2'));
    EXPECT_EQ(lines[6], "*7WL54" + std::string(84, '1'));
    EXPECT_EQ(lines[7], "*1TWA00A0B");
}

// A message names the file in the characters a message box shows.
TEST_F(FileNameBoxTest, AMessageNamesTheFileItFound) {
    write("Z\xC3\xA4hler.NVM", "0000\r\n");
    box->open(nvmfiles::kFileToMeter);
    type(path("Z\xC3\xA4hler"));
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    // The file was written with the two-byte form of the a with diaeresis, yet the message names
    // it with the single byte E4.
    EXPECT_EQ(f.dialogs.shown[0].text, "NVM file " + path("Z\xE4hler.NVM") +
                                           " holds 1 block; an image needs 5.\n\nNothing was "
                                           "sent to the meter.");
    EXPECT_TRUE(f.port.writes.empty());
    EXPECT_TRUE(boxShown());
}

// An empty name has no full stop, so it becomes ".NVM" in the current
// folder: saved there and loaded back from there.
TEST_F(FileNameBoxTest, AnEmptyNameSavesAndLoadsTheFileNamedDotNvm) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The destructor restores the old working folder even when an ASSERT leaves the test early.
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{before};

    box->open(nvmfiles::kMeterToFile);
    // Two spaces save to the same .NVM that the empty name below loads from, so the spaces are not
    // part of the name.
    type("  ");
    EXPECT_TRUE(f.dialogs.shown.empty());
    EXPECT_EQ(filesInDir(), std::vector<std::string>{".NVM"});
    const std::string image = read(".NVM");
    ASSERT_EQ(image.size(), 4 * 130u + 134u);
    EXPECT_FALSE(txt->isVisible());

    peer.bus().forgetCommands();
    box->open(nvmfiles::kFileToMeter);
    type("");
    EXPECT_TRUE(f.dialogs.shown.empty());
    const auto lines = heard();
    ASSERT_EQ(lines.size(), 5u);
    // The first line sent is the first 128 characters of the saved file, and the last is the 132
    // that start at 4 × 130 = 520.
    EXPECT_EQ(lines[0], "*1WW1F" + image.substr(0, 128));
    EXPECT_EQ(lines[4], "*1WXA0" + image.substr(4 * 130, 132));
}

} // namespace
