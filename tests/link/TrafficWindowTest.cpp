// The traffic view against the simulated meter, on fake time.

#include "link/Identify.h"
#include "link/Transport.h"
#include "link/frmTraffic.h"

#include "FakeSession.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"
#include "TestApp.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

class TrafficWindow : public ::testing::Test {
  protected:
    FakeSession fs;
    Session& s = fs.s;
    SimMeterPeer peer;
    TrafficLog log{s};
    std::unique_ptr<frmTraffic> view;

    void SetUp() override {
        testApp();
        fs.port.setPeer(&peer);
        s.settings.ComPort = 2;
        s.settings.BaudIdx = 5;
        s.chooseMeterTypeModal = [] {};
        s.offerMeterType = [] {};
        sim::MeterConfig cfg;
        cfg.family = 1;
        cfg.address = 12;
        peer.addMeter(cfg);
        view = std::make_unique<frmTraffic>(s, log);
        view->show();
    }
    QStringList shownLines() const {
        return view->txtTraffic->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(TrafficWindow, ShowsTheIdentificationExchangeLineByLineWithItsDirections) {
    OpenAndIdentify(s);
    ASSERT_FALSE(s.link.CommFail);
    fs.clock.advanceMs(frmTraffic::kCatchUpMs); // the view catches up once a frame
    const QStringList lines = shownLines();
    const auto heard = peer.commandTexts();
    ASSERT_EQ(std::size_t(lines.size()), log.lines().size());
    std::size_t sent = 0;
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const TrafficLine& l = log.lines()[std::size_t(i)];
        const QString arrow = l.direction == TrafficDirection::Sent ? "  ->  " : "  <-  ";
        EXPECT_EQ(lines[i].mid(9, 6), arrow);
        EXPECT_EQ(lines[i].left(9).trimmed().toLongLong(), l.ms);
        if (l.direction == TrafficDirection::Sent) {
            ASSERT_LT(sent, heard.size());
            EXPECT_EQ(lines[i].mid(15).toStdString(), heard[sent++] + "<CR>")
                << "the line as the meter heard it";
        }
    }
    EXPECT_EQ(sent, heard.size());
    EXPECT_TRUE(lines.back().contains("  <-  ")) << "the meter's last answer closes the exchange";
}

TEST_F(TrafficWindow, AJunkReplyShowsItsBytesReadablyAndInHexOnDemand) {
    openPort(s, false);
    s.meter.MeterAddr = "C";
    peer.meter(0).faults.garbage = true;
    ask(s, "B1");
    view->catchUp();
    const QStringList lines = shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("  ->  *CB1<CR>"));
    const std::string junk = log.lines()[1].bytes;
    EXPECT_EQ(lines[1].mid(15).toStdString(), readableBytes(junk));
    for (QChar c : lines[1])
        EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() <= 0x7E) << int(c.unicode());

    view->chkHex->setChecked(true);
    const QStringList hex = shownLines();
    ASSERT_EQ(hex.size(), 2);
    EXPECT_TRUE(hex[0].endsWith("2A 43 42 31 0D"));
    EXPECT_TRUE(hex[1].endsWith(QString::fromStdString(hexBytes(junk))));
}

TEST_F(TrafficWindow, SaveWritesTheLogClearEmptiesItAndAClosedViewStopsListening) {
    openPort(s, false);
    s.meter.MeterAddr = "C";
    ask(s, "B1");
    view->catchUp();
    TempFolder dir;
    fs.dialogs.saveNames.push_back(dir.file("traffic.txt"));
    view->cmdSave->click();
    const std::string saved = dir.read("traffic.txt");
    EXPECT_EQ(saved, log.text(false));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2);

    // A file that cannot be made: the reason, and nothing else changes.
    fs.dialogs.saveNames.push_back(dir.file("no/such/traffic.txt"));
    view->cmdSave->click();
    ASSERT_EQ(fs.dialogs.shown.back().kind, "message");
    EXPECT_EQ(fs.dialogs.shown.back().text, "The traffic could not be saved as " +
                                                dir.file("no/such/traffic.txt") +
                                                " (the folder does not exist).");
    EXPECT_EQ(shownLines().size(), 2);

    view->cmdClear->click();
    EXPECT_TRUE(shownLines().isEmpty());
    EXPECT_TRUE(log.lines().empty());

    view->cmdClose->click();
    EXPECT_EQ(s.link.traffic, nullptr);
    ask(s, "B1");
    EXPECT_TRUE(log.lines().empty());
    view->show();
    EXPECT_EQ(s.link.traffic, &log);
}

TEST_F(TrafficWindow, KeepsTheNewestTenThousandLinesOnScreen) {
    for (std::size_t i = 0; i < TrafficLog::kScreenLines + 3; ++i)
        log.onTraffic(TrafficDirection::Received, "+" + std::to_string(i) + "\r");
    fs.clock.advanceMs(frmTraffic::kCatchUpMs);
    EXPECT_EQ(view->txtTraffic->document()->blockCount(), int(TrafficLog::kScreenLines));
    EXPECT_TRUE(view->txtTraffic->document()->firstBlock().text().endsWith("+3<CR>"));
    log.onTraffic(TrafficDirection::Received, "+last\r");
    fs.clock.advanceMs(frmTraffic::kCatchUpMs);
    EXPECT_EQ(view->txtTraffic->document()->blockCount(), int(TrafficLog::kScreenLines));
    EXPECT_TRUE(view->txtTraffic->document()->lastBlock().text().endsWith("+last<CR>"));
}

} // namespace
