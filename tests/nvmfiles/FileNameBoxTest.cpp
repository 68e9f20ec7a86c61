#include "FilesFixture.h"
#include "TestApp.h"

#include "link/Transport.h"
#include "nvmfiles/FileNameBox.h"
#include "nvmfiles/NvmFiles.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class FileNameBoxTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        testApp();
        window = std::make_unique<QWidget>();
        lbl =
            new QLabel(" Enter Name of Custom Curve Parameter File (Extension .PRM)", window.get());
        txt = new QLineEdit(" ", window.get());
        other = new QLineEdit(window.get());
        for (QWidget* w : {static_cast<QWidget*>(lbl), static_cast<QWidget*>(txt)}) {
            w->hide();
            w->setEnabled(false);
        }
        box = new FileNameBox(f.s, lbl, txt, window.get());
        window->show();
        connect();
    }

    void type(const std::string& name) {
        txt->setText(QString::fromStdString(name));
        QTest::keyClick(txt, Qt::Key_Return);
    }
    void focusOut(Qt::FocusReason why) {
        QFocusEvent e(QEvent::FocusOut, why);
        QCoreApplication::sendEvent(txt, &e);
    }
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
    EXPECT_EQ(f.dialogs.shown[0].text, "Cannot find NVM file");
    EXPECT_TRUE(f.port.writes.empty());
}

TEST_F(FileNameBoxTest, EnterIsRefusedWhileTheLinkIsBusy) {
    write("t.TF1", "0102");
    box->open(nvmfiles::kTedsTest);
    {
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

} // namespace
