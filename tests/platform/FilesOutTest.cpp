// Text that leaves the program: CSV fields and the file written a piece at
// a time.

#include "platform/Csv.h"
#include "platform/OutputFile.h"
#include "platform/QtClock.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <ctime>
#include <filesystem>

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

namespace {

// The local time a recording stamps its rows with: the zone's offset, with
// its sign and its half hours, whatever zone the program runs in.
TEST(LocalTime, IsTheSystemsLocalTimeInAnyZone) {
    const QByteArray zoneBefore = qgetenv("TZ");
    for (const char* zone : {"UTC0", "IST-5:30", "NST3:30", "EST5EDT"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        platform::QtClock clock;
        const QDateTime local = QDateTime::currentDateTime();
        const std::int64_t expected =
            local.toMSecsSinceEpoch() + std::int64_t(local.offsetFromUtc()) * 1000;
        EXPECT_NEAR(double(clock.localMsSinceEpoch()), double(expected), 2000.0);
    }
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
}

} // namespace
