// The two ways the program writes files, on a real file system that fills:
// a file written over is replaced only whole, and every failure carries the
// system's reason.

#include "platform/OutputFile.h"
#include "platform/TextFiles.h"

#include "FullDisk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kGood = "Time,Reading,Value\r\n2026-12-16T12:00:00.000,+00012.3,12.3\r\n";
const std::string kNoSpace = "No space left on device";

struct FullDiskCase {
    const char* name;
    int pagesLeft;      // free pages once the disk is filled
    std::size_t pieces; // written one after another
    std::size_t perPiece;
};

// None left: the first byte fails. One left: a write larger than a page
// fails part of the way through, and so does the piece that meets the end
// among many small ones.
const FullDiskCase kCases[] = {
    {"a small file on a full disk", 0, 1, 700},
    {"one write that fills the disk on its way", 1, 1, 12'000},
    {"small pieces, the disk filling among them", 1, 100, 100},
};

TEST(FileReplacer, AFullDiskKeepsTheOldFileAndSaysWhy) {
    for (const FullDiskCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FullDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
        disk.write("good.csv", kGood);
        disk.fill(c.pagesLeft);
        {
            platform::FileReplacer out(disk.file("good.csv"));
            ASSERT_EQ(out.open(), platform::FileReplacer::OpenStatus::Opened) << out.errorText();
            EXPECT_TRUE(out.replaces());
            bool allWritten = true;
            for (std::size_t i = 0; i < c.pieces; ++i)
                allWritten = out.write(std::string(c.perPiece, 'x')) && allWritten;
            EXPECT_FALSE(allWritten);
            // Committed all the same, as a careless caller would: refused.
            EXPECT_FALSE(out.commit());
            EXPECT_EQ(out.errorText(), kNoSpace);
        }
        EXPECT_EQ(disk.read("good.csv"), kGood);
        EXPECT_EQ(disk.names(), std::vector<std::string>{"good.csv"}) << "no temporary file left";
    }
}

TEST(FileReplacer, WithRoomReplacesTheFileWhole) {
    FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    disk.write("good.csv", kGood);
    disk.fill(4);
    platform::FileReplacer out(disk.file("good.csv"));
    ASSERT_EQ(out.open(), platform::FileReplacer::OpenStatus::Opened);
    const std::string text(10'000, 'y');
    EXPECT_TRUE(out.write(text));
    EXPECT_EQ(disk.read("good.csv"), kGood) << "not in place before commit()";
    EXPECT_TRUE(out.commit()) << out.errorText();
    EXPECT_EQ(disk.read("good.csv"), text);
    EXPECT_EQ(out.errorText(), "");
}

// A recording keeps writing where it is; what fails must say why, even when
// the system took part of the piece before the disk was full.
TEST(OutputFile, AFileSystemThatFillsFailsTheWriteWithTheSystemsReason) {
    // The file's own first page still has room on the full disk: each of
    // these writes is taken in part before the system says no.
    const FullDiskCase cases[] = {
        {"one write past the file's last page", 0, 1, 5'000},
        {"one write past the last free page", 1, 1, 12'000},
        {"rows, the disk filling among them", 0, 100, 100},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        FullDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
        platform::OutputFileOpened opened = platform::createOutputFile(disk.file("rec.csv"));
        ASSERT_TRUE(opened.file) << opened.errorText;
        ASSERT_TRUE(opened.file->write(kGood));
        disk.fill(c.pagesLeft);
        bool allWritten = true;
        for (std::size_t i = 0; i < c.pieces && allWritten; ++i)
            allWritten = opened.file->write(std::string(c.perPiece, 'x'));
        EXPECT_FALSE(allWritten);
        EXPECT_EQ(opened.file->errorText(), kNoSpace);
        EXPECT_EQ(disk.read("rec.csv").substr(0, kGood.size()), kGood);
    }
}

} // namespace
