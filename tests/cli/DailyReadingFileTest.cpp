// The watch's CSV files: one a meter and a local day, written on at their
// end by a watch started again the same day, opened afresh after SIGHUP.

#include "cli/DailyReadingFile.h"
#include "cli/WatchMessages.h"

#include "FakeSession.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

TEST(DailyReadingFile, ANewFileEachDayAndNoSecondHeaderAfterARestart) {
    TempFolder dir;
    FakeSession f;
    std::ostringstream err;
    cli::WatchLog log(err);
    f.clock.setTimeOfDay(86400 - 1);
    {
        cli::DailyReadingFile file(f.s, dir.path(), "tank-1", log);
        file.take("+00001.0");
        f.clock.advanceMs(2000); // past midnight
        file.take("+00002.0");
        file.close();
    }
    {
        // Started again the same day: the rows of the first run stay.
        cli::DailyReadingFile file(f.s, dir.path(), "tank-1", log);
        file.take("+00003.0");
        file.mark(readings::LinkMark::Lost);
        file.close();
    }
    EXPECT_EQ(dir.read("tank-1-2026-12-16.csv"),
              "Time,Reading,Value,Status\r\n2026-12-16T23:59:59.000+01:00,+00001.0,1,\r\n");
    EXPECT_EQ(dir.read("tank-1-2026-12-17.csv"),
              "Time,Reading,Value,Status\r\n2026-12-17T00:00:01.000+01:00,+00002.0,2,\r\n"
              "2026-12-17T00:00:01.000+01:00,+00003.0,3,\r\n"
              "2026-12-17T00:00:01.000+01:00,,,link lost\r\n");
    EXPECT_EQ(err.str(), "");
}

TEST(DailyReadingFile, AfterAHangUpTheFileMovedAwayIsMadeAgain) {
    TempFolder dir;
    FakeSession f;
    std::ostringstream err;
    cli::WatchLog log(err);
    cli::DailyReadingFile file(f.s, dir.path(), "m", log);
    file.take("+1");
    file.reopen(); // what was kept goes to the old file first
    std::filesystem::rename(dir.file("m-2026-12-16.csv"), dir.file("rotated.csv"));
    file.reopen();
    file.take("+2");
    file.close();
    EXPECT_EQ(dir.read("rotated.csv"), "Time,Reading,Value,Status\r\n"
                                       "2026-12-16T12:00:00.000+01:00,+1,1,\r\n");
    EXPECT_EQ(dir.read("m-2026-12-16.csv"), "Time,Reading,Value,Status\r\n"
                                            "2026-12-16T12:00:00.000+01:00,+2,2,\r\n");
}

} // namespace
