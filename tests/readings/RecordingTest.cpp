// Recording the readings to a CSV file while a reading window runs against
// the simulated meter, on fake time.

#include "readings/ReadingRecorder.h"
#include "readings/ui/ListWindow.h"
#include "readings/ui/PlotWindow.h"

#include "FakeOutputFile.h"
#include "ReadingWindowFixture.h"
#include "SetupImageBuilder.h"
#include "TempFolder.h"
#include "link/Identify.h"
#include "link/Transport.h"
#include "platform/OutputFile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/mount.h>

using namespace readings;

namespace {

using readings::ReadingRecorder;

TEST(RecordedRow, LocalTimeWithMillisecondsAndZoneTheReadingAsSentAndItsValue) {
    constexpr std::int64_t kDay = 86'400'000;
    const struct {
        platform::LocalTime when;
        std::string iso;
    } times[] = {
        {{0, 0}, "1970-01-01T00:00:00.000+00:00"},
        {{20803 * kDay + 9 * 3'600'000 + 5 * 60'000 + 3'042, 3600},
         "2026-12-16T09:05:03.042+01:00"},
        {{20803 * kDay - 1, 3600}, "2026-12-15T23:59:59.999+01:00"},
        {{11016 * kDay, 0}, "2000-02-29T00:00:00.000+00:00"},
        {{-1, -5 * 3600}, "1969-12-31T23:59:59.999-05:00"},
        {{20577 * kDay + 13 * 3'600'000 + 7 * 60'000 + 9'042, 2 * 3600},
         "2026-05-04T13:07:09.042+02:00"},
        // Zones a half or three quarters of an hour off, either side.
        {{20803 * kDay, 5 * 3600 + 45 * 60}, "2026-12-16T00:00:00.000+05:45"},
        {{20803 * kDay, -(3 * 3600 + 30 * 60)}, "2026-12-16T00:00:00.000-03:30"},
        {{20803 * kDay, 14 * 3600}, "2026-12-16T00:00:00.000+14:00"},
    };
    for (const auto& t : times)
        EXPECT_EQ(readings::isoLocalTime(t.when), t.iso);

    EXPECT_EQ(readings::recordingHeader(), "Time,Reading,Value,Status\r\n");
    const platform::LocalTime at{20803 * kDay + 12 * 3'600'000, 3600};
    const std::string T = "2026-12-16T12:00:00.000+01:00";
    const struct {
        std::string reading, row;
    } rows[] = {
        {"+00012.3", T + ",+00012.3,12.3,\r\n"},
        {"-0001.25", T + ",-0001.25,-1.25,\r\n"},
        {"-0.5", T + ",-0.5,-0.5,\r\n"},
        {"t+00012.3", T + ",t+00012.3,12.3,\r\n"}, // a marker kept as shown
        {"OVER", T + ",OVER,,\r\n"},               // no value: empty
        {"****", T + ",****,,\r\n"},
        {"", T + ",,,\r\n"},
        {"12,5", T + ",\"12,5\",12,\r\n"},
        {"1\"2", T + ",\"1\"\"2\",1,\r\n"},
        // A control character is kept as it came, inside quotes.
        {std::string("\0+1", 3), T + std::string(",\"\0+1\",1,\r\n", 11)},
        {"+5\n", T + ",\"+5\n\",5,\r\n"},
        {"\x02+7", T + ",\"\x02+7\",7,\r\n"},
        // The value as the reading's digits give it, not through a float.
        {"+98765431", T + ",+98765431,98765431,\r\n"},
        {"-1234567.89", T + ",-1234567.89,-1234567.89,\r\n"},
        {"+0000.001 kg", T + ",+0000.001 kg,0.001,\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reading);
        EXPECT_EQ(readings::recordedRow(at, r.reading), r.row);
    }
    // A lost link: an empty reading and value, the link's state in Status.
    EXPECT_EQ(readings::linkMarkRow(at, readings::LinkMark::Lost), T + ",,,link lost\r\n");
    EXPECT_EQ(readings::linkMarkRow(at, readings::LinkMark::Back), T + ",,,link back\r\n");
}

// The rows of a CSV file without its header, as fields (the readings of
// these tests hold no comma or quote).
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::size_t at = 0;
    bool header = true;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        if (header) {
            EXPECT_EQ(line, "Time,Reading,Value,Status");
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, ','))
            fields.push_back(field);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        out.push_back(fields);
    }
    return out;
}

class Recording : public ReadingWindowTest {
  protected:
    std::shared_ptr<FakeFileRecord> file = std::make_shared<FakeFileRecord>();
    ReadingRecorder recorder{f.s};
    QPointer<ListWindow> list;

    void TearDown() override {
        delete list.data();
        ReadingWindowTest::TearDown();
    }
    void startRecording() { recorder.start(std::make_unique<FakeOutputFile>(file), "run.csv"); }
    ListWindow& openList() {
        list = new ListWindow(f.s, f.printer, returnToMenu());
        list->show();
        return *list;
    }
    // The List's filled cells in the order they were filled (rows 0-19 of
    // each column), without their end characters.
    std::vector<std::string> shownReadings() const {
        std::vector<std::string> out;
        for (int c = 0; c < list->Grid1->columnCount(); ++c)
            for (int r = 0; r < 20; ++r) {
                QTableWidgetItem* item = list->Grid1->item(r, c);
                std::string text = item ? item->text().toStdString() : std::string();
                if (text.size() <= 1) continue;
                if (text.back() == '\r') text.pop_back();
                out.push_back(text);
            }
        return out;
    }
    sim::MeterConfig ramp() {
        sim::MeterConfig cfg;
        cfg.signal.kind = sim::Signal::Kind::Ramp;
        cfg.signal.value = 50.0;
        cfg.signal.amplitude = 40.0;
        cfg.signal.periodS = 2.0;
        return cfg;
    }
};

TEST_F(Recording, ARecordedListRunGivesARowForEveryReadingShownWithTheMetersValues) {
    connect(ramp());
    startRecording();
    openList();
    f.clock.advanceMs(200 + 100 * 30); // synchronised, then 30 readings
    list->cmdEnd->click();
    // The window goes later; the first whole reading only sized its grid.
    std::vector<std::string> shown = shownReadings();

    const auto rows = csvRows(file->bytes);
    ASSERT_GE(shown.size(), 29u);
    ASSERT_EQ(rows.size(), shown.size() + 1) << "the sample and every reading shown, none twice";
    shown.insert(shown.begin(), rows[0][1]);
    EXPECT_EQ(recorder.rows(), long(rows.size()));
    std::set<std::string> distinct;
    std::string lastTime;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_EQ(rows[i][1], shown[i]);
        // The meter's value: the ramp between 10 and 90, one decimal.
        const double v = std::stod(rows[i][2]);
        EXPECT_GE(v, 10.0);
        EXPECT_LE(v, 90.0);
        EXPECT_NEAR(v, std::stod(shown[i]), 1e-4);
        EXPECT_EQ(rows[i][0].substr(0, 14), "2026-12-16T12:");
        EXPECT_EQ(rows[i][0].substr(23), "+01:00") << "the fake clock's zone";
        EXPECT_EQ(rows[i][0].size(), 29u);
        EXPECT_GT(rows[i][0], lastTime) << "readings 100 ms apart have their own times";
        lastTime = rows[i][0];
        distinct.insert(rows[i][1]);
    }
    EXPECT_GT(distinct.size(), 10u) << "the ramp moves";
}

// A lost port under the List: the same file goes on across the gap, which
// is marked where it begins and ends.
TEST_F(Recording, ALostLinkIsMarkedInTheSameFileBetweenTheReadingsBeforeAndAfter) {
    connect(ramp());
    f.s.chooseMeterTypeModal = [] {};
    f.s.offerMeterType = [] {};
    meterlink::OpenAndIdentify(f.s); // the identity the reconnecting checks
    ASSERT_FALSE(f.s.link.CommFail);
    startRecording();
    openList();
    f.clock.advanceMs(1000);
    f.port.failAllOpens = true;
    f.port.pullOut();
    f.pump.schedule(700, [this] { f.port.failAllOpens = false; });
    f.clock.advanceMs(3000);
    list->cmdEnd->click();

    std::vector<std::string> statuses;
    for (const auto& row : csvRows(file->bytes)) {
        ASSERT_EQ(row.size(), 4u);
        const std::string kind = row[3].empty() ? "reading" : row[3];
        if (statuses.empty() || statuses.back() != kind) statuses.push_back(kind);
        if (!row[3].empty()) {
            EXPECT_EQ(row[1] + row[2], "") << "a mark holds no reading";
        }
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"reading", "link lost", "link back", "reading"}));
}

// The List shows the newest of two readings that arrive in one piece (it
// never falls behind the meter); the recording misses neither of them.
TEST_F(Recording, TwoReadingsInOnePieceAreBothRecordedWhileTheListShowsWhatItShowed) {
    openLink(); // the meter's output comes from a script
    startRecording();
    openList();
    const auto reading = [](int i) {
        char b[16];
        std::snprintf(b, sizeof b, "+%07d\r", i);
        return std::string(b);
    };
    std::int64_t at = f.clock.nowUs() + 50'000;
    f.port.deliverAt(at, "012.3\r"); // the tail of a reading under way
    for (int i = 1; i <= 3; ++i)
        f.port.deliverAt(at += 100'000, reading(i));
    f.port.deliverAt(at += 100'000, reading(4) + reading(5));
    f.port.deliverAt(at += 100'000, reading(6) + reading(7) + "+00");
    f.port.deliverAt(at += 50'000, "00008\r");
    f.port.deliverAt(at += 100'000, reading(9));
    f.clock.advanceTo(at + 100'000);
    list->cmdEnd->click();

    // Reading 1 sized the grid; of each piece the List shows the first.
    EXPECT_EQ(shownReadings(), (std::vector<std::string>{"+0000002", "+0000003", "+0000004",
                                                         "+0000006", "+0000008", "+0000009"}));
    std::vector<std::string> recorded;
    for (const auto& row : csvRows(file->bytes))
        recorded.push_back(row.at(1));
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"+0000001", "+0000002", "+0000003", "+0000004", "+0000005",
                                        "+0000006", "+0000007", "+0000008", "+0000009"}));
}

TEST_F(Recording, TheFileIsWrittenAboutOnceASecondOnTheSessionsClock) {
    connect();
    startRecording();
    openList();
    f.clock.advanceMs(999);
    EXPECT_TRUE(file->writes.empty()) << "kept in memory until the second is up";
    f.clock.advanceMs(1);
    ASSERT_EQ(file->writes.size(), 1u);
    EXPECT_EQ(file->writes[0].substr(0, 27), "Time,Reading,Value,Status\r\n");
    f.clock.advanceMs(3000);
    EXPECT_EQ(file->writes.size(), 4u) << "one a second";
    // Half a second on, the readings since the last write are kept: the
    // window ends between two writes, not at the instant one is due, where
    // whether a reading of that instant comes before or after it decides
    // whether anything is left to write.
    f.clock.advanceMs(500);
    EXPECT_EQ(file->writes.size(), 4u);
    const std::size_t beforeEnd = csvRows(file->bytes).size();
    list->cmdEnd->click();
    EXPECT_EQ(file->writes.size(), 5u) << "the window's end writes out what is kept";
    EXPECT_EQ(csvRows(file->bytes).size(), std::size_t(recorder.rows()));
    EXPECT_GT(std::size_t(recorder.rows()), beforeEnd);
}

TEST_F(Recording, GoesOnIntoTheSameFileAcrossWindowsAndStoppingLosesNothingReceived) {
    connect();
    startRecording();
    openList();
    f.clock.advanceMs(1000);
    list->cmdEnd->click();
    settle();
    const long first = recorder.rows();
    ASSERT_GT(first, 5);

    // Another window, the same file.
    openList();
    f.clock.advanceMs(750);
    const long handed = list->Grid1 ? recorder.rows() : 0;
    ASSERT_GT(handed, first);
    recorder.stop(); // while the window is open
    EXPECT_EQ(long(csvRows(file->bytes).size()), handed) << "every reading received is there";
    EXPECT_EQ(file->bytes.find("Time,Reading,Value", 1), std::string::npos)
        << "one header, not one per window";
    const std::size_t size = file->bytes.size();
    f.clock.advanceMs(2000);
    EXPECT_EQ(file->bytes.size(), size) << "nothing after the stop";
    EXPECT_GT(shownReadings().size(), std::size_t(handed - first)) << "the window goes on";
    EXPECT_FALSE(f.s.readings.readingKept);
}

TEST_F(Recording, MarkersStayAsShownAndTheEndCharacterGoes) {
    sim::MeterConfig cfg;
    cfg.customEndChars = true;
    cfg.tstart = 0x0A;
    cfg.tstop = 0x03;
    connect(cfg);
    f.s.memory.SetupImage = setupImageWith({{123, 0x21}, {125, 0x03}, {127, 0x0A}});
    startRecording();
    openList();
    f.clock.advanceMs(200 + 300);
    ASSERT_EQ(list->Grid1->item(0, 0)->text(), "t+00012.3p");
    recorder.stop();
    const auto rows = csvRows(file->bytes);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][1], "t+00012.3");
    EXPECT_EQ(rows[0][2], "12.3");
}

TEST_F(Recording, APlotRunIsRecordedToo) {
    connect();
    startRecording();
    QPointer<readings::PlotWindow> plot = new readings::PlotWindow(f.s, f.printer, returnToMenu());
    plot->show();
    QApplication::setActiveWindow(plot);
    const std::pair<const char*, const char*> entries[] = {
        {"txtMidVal", "12"}, {"txtSmallVal", "0.1"}, {"txtHorzTime", "10"}};
    for (const auto& [name, text] : entries) {
        auto* box = plot->findChild<QLineEdit*>(name);
        ASSERT_TRUE(box) << name;
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QTest::keyClick(plot->cmdOK, Qt::Key_Return);
    f.clock.advanceMs(1000);
    plot->cmdEnd->click();
    settle();
    const auto rows = csvRows(file->bytes);
    ASSERT_GT(rows.size(), 3u);
    EXPECT_EQ(rows.back()[1], "+00012.3");
    EXPECT_EQ(rows.back()[2], "12.3");
}

TEST_F(Recording, AFullDiskStopsTheRecordingWithAMessageAndTheReadingsGoOn) {
    connect();
    startRecording();
    int stoppedByFault = 0;
    recorder.stoppedByFault = [&] { ++stoppedByFault; };
    openList();
    f.clock.advanceMs(1000);
    ASSERT_EQ(file->writes.size(), 1u);
    file->full = true;
    f.clock.advanceMs(1000);
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].kind, "message");
    EXPECT_EQ(f.dialogs.shown[0].text, "Recording stopped: the readings could not be written to "
                                       "run.csv (No space left on device).");
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(stoppedByFault, 1);
    const std::size_t shown = shownReadings().size();
    f.clock.advanceMs(1000);
    EXPECT_GT(shownReadings().size(), shown) << "the List never waits for the disk";
    EXPECT_EQ(f.dialogs.shown.size(), 1u) << "said once";
    list->cmdEnd->click();
    EXPECT_EQ(f.dialogs.shown.size(), 1u);
}

// A small file system of its own, really full: the file must end with a
// whole row, and the message must say why the system refused.
TEST_F(Recording, AReallyFullDiskLeavesWholeRowsOnlyAndTheSystemsReason) {
    TempFolder folder;
    const std::string disk = folder.file("disk");
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string name = disk + "/run.csv";
    platform::OutputFileOpened opened = platform::createOutputFile(name);
    ASSERT_TRUE(opened.file) << opened.errorText;
    recorder.start(std::move(opened.file), "run.csv");
    // 300 readings a second, with a value, until the disk is full.
    for (int second = 0; second < 20 && recorder.recording(); ++second) {
        for (int i = 0; i < 300; ++i)
            f.s.readings.readingKept("+" + std::to_string(1000000 + second * 1000 + i) + ".5");
        f.clock.advanceMs(1000);
    }
    ASSERT_FALSE(recorder.recording()) << "the disk never filled";
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].text, "Recording stopped: the readings could not be written to "
                                       "run.csv (No space left on device).");

    std::ifstream in(name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), 20'000u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last row is whole";
    const auto rows = csvRows(bytes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_EQ(rows[i][1], "+" + rows[i][2]);
        EXPECT_EQ(rows[i][2].size(), 9u);
    }
}

} // namespace
