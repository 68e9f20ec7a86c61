// Text that leaves the program: CSV fields and the file written a piece at
// a time.

#include "platform/Csv.h"
#include "platform/OutputFile.h"
#include "platform/QtClock.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

TEST(Csv, QuotesWhatASpreadsheetWouldSplitOrTrimAndNothingElse) {
    const struct {
        std::string field, csv;
    } cases[] = {
        {"+00012.3", "+00012.3"},
        {"", ""},
        {"12,5", "\"12,5\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        {std::string("a\0b", 3), std::string("\"a\0b\"", 5)},
        {"\x1B[2J", "\"\x1B[2J\""},
        {" 12.3", "\" 12.3\""},
        {"12.3 ", "\"12.3 \""},
        {"1 2", "1 2"},
        {"\xB0"
         "C",
         "\xB0"
         "C"}, // a Latin-1 degree sign is no control character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(platform::csvField(c.field), c.csv);
    }
    EXPECT_EQ(platform::csvRow({"Time", "a,b", ""}), "Time,\"a,b\",\r\n");
}

TEST(OutputFile, WritesEachPieceThroughAndRefusesNamesItCannotUse) {
    TempFolder dir;
    const std::string name = dir.file("rec.csv");
    dir.write("rec.csv", "old contents");
    platform::OutputFileOpened opened = platform::createOutputFile(name);
    ASSERT_TRUE(opened.file) << opened.errorText;
    EXPECT_EQ(dir.read("rec.csv"), "") << "an existing file starts empty";
    ASSERT_TRUE(opened.file->write("one\r\n"));
    EXPECT_EQ(dir.read("rec.csv"), "one\r\n") << "with the system at once, not held back";
    ASSERT_TRUE(opened.file->write(std::string("t\0o\r\n", 5)));
    EXPECT_EQ(dir.read("rec.csv"), std::string("one\r\nt\0o\r\n", 10));

    const struct {
        std::string name, why;
    } refused[] = {
        {dir.path(), "it is a folder"},
        {dir.file("gone/rec.csv"), "the folder does not exist"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        platform::OutputFileOpened bad = platform::createOutputFile(r.name);
        EXPECT_FALSE(bad.file);
        EXPECT_EQ(bad.errorText, r.why);
    }
}

TEST(OutputFile, AFullDiskFailsTheWriteWithTheSystemsReason) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    platform::OutputFileOpened opened = platform::createOutputFile("/dev/full");
    ASSERT_TRUE(opened.file) << opened.errorText;
    EXPECT_FALSE(opened.file->write("2026-12-16T12:00:00.000,+00012.3,12.3\r\n"));
    EXPECT_NE(opened.file->errorText().find("space"), std::string::npos)
        << opened.file->errorText();
}

} // namespace

// The clock's time of day, for the local-time cases below: while a case
// sets `fakeUtcMs`, the program's clock reads it instead of the system's.
// (Defined here, this test's own definition replaces the library's for the
// code linked into this program.)
namespace {
std::atomic<qint64> fakeUtcMs{-1};
} // namespace

qint64 QDateTime::currentMSecsSinceEpoch() noexcept {
    const qint64 fake = fakeUtcMs;
    if (fake >= 0) return fake;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// Milliseconds since 1970 of a UTC date and time of day.
qint64 utcMs(int y, int mo, int d, int h, int mi, int sec, int ms = 0) {
    // Days from 1970-01-01 to y-mo-d on the proleptic Gregorian calendar.
    const int yy = mo <= 2 ? y - 1 : y;
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    return ((days * 24 + h) * 60 + mi) * 60'000 + qint64(sec) * 1000 + ms;
}

constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kMinuteMs = 60'000;

// The local time a recording stamps its rows with: the zone's offset, with
// its sign and its half hours, in zones whose offsets are known, and the
// summer-time changes of a zone with fixed rules (this one changes on
// 2026-03-08 at 07:00 UTC and on 2026-11-01 at 06:00 UTC) reached at the
// very minute they happen although the clock finds the offset only once a
// minute.
TEST(LocalTime, IsTheZonesOffsetFromUtcAtTheMinuteOfTheChange) {
    const char* const usRules = "EST5EDT,M3.2.0,M11.1.0";
    const struct {
        const char* zone;
        // UTC times read one after another from the same clock, and the
        // zone's offset expected at each.
        std::vector<std::pair<qint64, qint64>> reads;
    } cases[] = {
        {"UTC0", {{utcMs(2026, 12, 17, 12, 0, 0), 0}, {utcMs(2026, 12, 17, 12, 1, 0), 0}}},
        {"<+0530>-5:30",
         {{utcMs(2026, 12, 17, 23, 59, 59, 999), 5 * kHourMs + 30 * kMinuteMs},
          {utcMs(2026, 12, 18, 0, 0, 0), 5 * kHourMs + 30 * kMinuteMs}}},
        {"<-0330>3:30",
         {{utcMs(2026, 6, 1, 1, 0, 0), -(3 * kHourMs + 30 * kMinuteMs)},
          {utcMs(2026, 6, 1, 1, 0, 30), -(3 * kHourMs + 30 * kMinuteMs)}}},
        {usRules,
         {{utcMs(2026, 1, 15, 12, 0, 0), -5 * kHourMs},
          {utcMs(2026, 3, 8, 6, 59, 0), -5 * kHourMs},
          {utcMs(2026, 3, 8, 6, 59, 59, 999), -5 * kHourMs},
          {utcMs(2026, 3, 8, 7, 0, 0), -4 * kHourMs},
          {utcMs(2026, 3, 8, 7, 0, 30), -4 * kHourMs},
          {utcMs(2026, 7, 15, 12, 0, 0), -4 * kHourMs},
          {utcMs(2026, 11, 1, 5, 59, 30), -4 * kHourMs},
          {utcMs(2026, 11, 1, 6, 0, 0), -5 * kHourMs}}},
    };
    const QByteArray zoneBefore = qgetenv("TZ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        qputenv("TZ", c.zone);
        tzset();
        platform::QtClock clock;
        for (const auto& [utc, offset] : c.reads) {
            fakeUtcMs = utc;
            EXPECT_EQ(clock.localMsSinceEpoch() - utc, offset)
                << "at " << utc << " ms UTC (offset in ms)";
            // A time stamp's zone is the one its local time was taken in.
            const platform::LocalTime stamp = clock.localTime();
            EXPECT_EQ(stamp.ms - utc, offset) << "at " << utc << " ms UTC";
            EXPECT_EQ(std::int64_t(stamp.offsetSeconds) * 1000, offset)
                << "at " << utc << " ms UTC";
        }
    }
    fakeUtcMs = -1;
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
}

} // namespace
