// What meterctl writes: the records and the memory table.

#include "cli/Output.h"

#include "cli/Commands.h"
#include "memory/TableText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

using namespace session;

namespace {

TEST(CliOutput, RecordsAsTextAndJson) {
    meterlink::MeterIdentity m;
    m.address = 5;
    m.family = "Counter";
    m.familyCode = 3;
    // The version is written as two hex digits: 0x4A gives "4A" and 0x40 gives "40".
    m.version = 0x4A;
    m.vfCurve = true;
    m.port = "2";
    m.baud = "9600";
    // A board class left unset is written as "-" in text and as null in JSON.
    EXPECT_EQ(cli::identityText(m), "family   Counter (code 3)\nversion  4A\naddress  5\n"
                                    "board    -\nvf curve yes\nport     2, 9600 baud\n");
    // The baud is held as a string but written as a JSON number.
    EXPECT_EQ(cli::identityJson(m),
              "{\"address\": 5, \"family\": \"Counter\", \"familyCode\": 3, \"version\": \"4A\", "
              "\"boardClass\": null, \"vfCurve\": true, \"port\": \"2\", \"baud\": 9600}");
    // A survey line is tab-separated: address, family, version and baud.
    EXPECT_EQ(cli::surveyLine(m), "5\tCounter\t4A\t9600\n");

    meterlink::MeterIdentity d;
    d.address = 1;
    d.family = "Weight Meter";
    d.familyCode = 2;
    d.version = 0x40;
    d.boardClass = 2;
    d.port = "/dev/ttyS0";
    d.baud = "300";
    // Records are joined by ",\n " inside brackets, with a final newline; an empty survey gives
    // "[]\n".
    EXPECT_EQ(cli::surveyJson({m, d}),
              "[" + cli::identityJson(m) + ",\n " + cli::identityJson(d) + "]\n");
    EXPECT_EQ(cli::surveyJson({}), "[]\n");
    // Every family has the same keys: what does not apply to it is null.
    EXPECT_EQ(cli::identityJson(d),
              "{\"address\": 1, \"family\": \"Weight Meter\", \"familyCode\": 2, "
              "\"version\": \"40\", \"boardClass\": 2, \"vfCurve\": null, "
              "\"port\": \"/dev/ttyS0\", \"baud\": 300}");

    // A difference holds the location, its names, the file's value and the meter's value; JSON
    // writes the location as two hex digits.
    const std::vector<cli::Difference> diff = {{0x15, "15L S/C TYPE", "2400", "2440"},
                                               {0x4A, "location 4A", "0000", "FFFF"}};
    EXPECT_EQ(cli::differencesText(diff),
              "15L S/C TYPE  file 2400  meter 2440\nlocation 4A  file 0000  meter FFFF\n");
    EXPECT_EQ(cli::differencesJson(diff),
              "[{\"location\": \"15\", \"names\": \"15L S/C TYPE\", \"file\": \"2400\", "
              "\"meter\": \"2440\"},\n {\"location\": \"4A\", \"names\": \"location 4A\", "
              "\"file\": \"0000\", \"meter\": \"FFFF\"}]\n");
    // No differences give no text at all.
    EXPECT_EQ(cli::differencesText({}), "");

    const std::vector<cli::PortEntry> ports = {
        {1, "/dev/ttyUSB0", false}, {2, "ports/COM2", true}, {60, "", false}};
    // A port whose device is not present says so, and an empty device is written as "(no device)".
    EXPECT_EQ(cli::portsText(ports),
              "Com 1: /dev/ttyUSB0  (not present)\nCom 2: ports/COM2\nCom 60: (no device)\n");
    EXPECT_EQ(cli::portsJson(ports),
              "[{\"port\": 1, \"device\": \"/dev/ttyUSB0\", \"present\": false},\n"
              " {\"port\": 2, \"device\": \"ports/COM2\", \"present\": true},\n"
              " {\"port\": 60, \"device\": \"\", \"present\": false}]\n");
}

TEST(CliOutput, TheMemoryTableAsTextAndCsv) {
    // Judging by the output, at takes the column first and the row second; row 1 holds nothing and
    // is not written.
    CellTable t;
    t.at(0, 0) = "01L SETPT1    3A  ";
    t.at(1, 0) = "02H SETPT2          ";
    t.at(3, 0) = "05H ROFFSET   FF";
    t.at(2, 2) = "S/C, \"X\"    01  "; // a name that needs quoting in CSV
    // Each cell 18 characters wide, two blanks between, none at the end.
    const auto pad = [](std::string cell) {
        // Cells are padded to 18 characters after their trailing blanks are trimmed; the last cell
        // of a line is neither padded nor followed by blanks.
        cell.resize(18, ' ');
        return cell;
    };
    EXPECT_EQ(cli::tableText(t), pad("01L SETPT1    3A") + "  " + pad("02H SETPT2") + "  " +
                                     pad("") + "  05H ROFFSET   FF\n" + pad("") + "  " + pad("") +
                                     "  S/C, \"X\"    01\n");
    // tables --csv writes the table as "Save Memory Table as CSV" does.
    EXPECT_EQ(memory::tableAsCsv(t), "Location,Value\r\n01L SETPT1,3A\r\n02H SETPT2,\r\n"
                                     "\"S/C, \"\"X\"\"\",01\r\n05H ROFFSET,FF\r\n");
    // An empty table gives an empty string.
    EXPECT_EQ(cli::tableText(CellTable{}), "");
}

// A stream buffer that takes nothing, as a full disk does.
struct FullDevice : std::streambuf {
    // Setting errno before failing lets the reader of the failed write report why.
    int overflow(int) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};

TEST(CliOutput, OutputThatCannotBeWrittenIsNoSuccess) {
    struct Case {
        int code;
        int settled;
    };
    // A success code (kOk, kDiffers) turns into kFileFault when output failed; a code that already
    // reports a failure is kept.
    for (const Case c :
         {Case{cli::kOk, cli::kFileFault}, Case{cli::kDiffers, cli::kFileFault},
          Case{cli::kLinkFailed, cli::kLinkFailed}, Case{cli::kInterrupted, cli::kInterrupted}}) {
        SCOPED_TRACE(c.code);
        FullDevice full;
        // CheckedOutput sits between the stream and FullDevice, so the write failure reaches
        // settleOutput, and the message carries strerror(ENOSPC).
        cli::CheckedOutput checked(&full);
        std::ostream out(&checked);
        std::ostringstream err;
        // The flush pushes the text into the full device, which makes the failure occur.
        out << "3\tDPM\t40\t9600\n" << std::flush;
        EXPECT_EQ(cli::settleOutput(out, err, c.code), c.settled);
        EXPECT_EQ(err.str(), "meterctl: cannot write to standard output: " +
                                 std::string(std::strerror(ENOSPC)) + "\n");
    }
    // Written whole: the code stands and nothing is said.
    std::ostringstream text;
    // CheckedOutput passes the text through to the string stream's buffer unchanged.
    cli::CheckedOutput checked(text.rdbuf());
    std::ostream out(&checked);
    std::ostringstream err;
    out << "fine\n";
    EXPECT_EQ(cli::settleOutput(out, err, cli::kDiffers), cli::kDiffers);
    EXPECT_EQ(text.str(), "fine\n");
    EXPECT_EQ(err.str(), "");
}

TEST(CliOutput, AMessageWipesTheProgressLineFirst) {
    std::ostringstream terminal;
    cli::StatusOutput status(terminal.rdbuf());
    std::ostream err(&status);
    // Each progress line starts with a carriage return and ends with ESC [K, so it overwrites the
    // one before it.
    status.showProgress("backup  (3 s)");
    status.showProgress("backup  (4 s)");
    // Before the message is written, the status buffer emits "\r\033[K" to clear the progress
    // line, and progressShown turns false.
    err << "meterctl: the meter's memory image is in a.NVM" << std::endl;
    EXPECT_FALSE(status.progressShown());
    // With no progress line shown, wipeProgress writes nothing.
    status.wipeProgress(); // nothing to wipe
    status.showProgress("backup  (5 s)");
    status.wipeProgress();
    EXPECT_EQ(terminal.str(), "\rbackup  (3 s)\033[K\rbackup  (4 s)\033[K\r\033[K"
                              "meterctl: the meter's memory image is in a.NVM\n"
                              "\rbackup  (5 s)\033[K\r\033[K");
}

} // namespace
