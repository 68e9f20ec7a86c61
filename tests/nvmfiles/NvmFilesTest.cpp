/*
 * Drives the NVM image, custom curve and TEDS test file commands against the simulated meter on
 * fake time. Each test checks three things: what the meter heard, when each line was written, and
 * which boxes and files are left behind. The FilesTest fixture's connect puts a meter at address 1
 * while the session believes it is at address 7. f.port.writes keeps growing across calls within
 * one test, so indices after a first transfer continue from it. peer.bus().forgetCommands() clears
 * what heard() returns before the next transfer. Most failure cases require that nothing reached
 * the port and that exactly one box appeared.
 */
#include "FilesFixture.h"
#include "FullDisk.h"

#include "link/Transport.h"
#include "nvmfiles/NvmFiles.h"

#include <algorithm>
#include <optional>

#include <unistd.h>

using namespace meterlink;
using namespace session;

namespace {

using nvmfiles::fileToMeter;
using nvmfiles::meterToFile;

// The meter's words hi down to lo as it answers a read.
std::string wordsHex(const sim::Meter& m, int hi, int lo) {
    // hex4 turns each word into four digits. So 0x1F down to 0x00 is 32 words, giving 128 digits,
    // and 0xA0 down to 0x80 is 33 words, giving the 132 digits of the last block.
    std::string s;
    for (int a = hi; a >= lo; --a)
        s += hex4(m.nv[a]);
    return s;
}

// A well-formed image file: four blocks of 128 digits and one of 132.
std::string goodImage() {
    // Each block is filled with one digit of its own ('0' to '3', then 'A'). Tests can then tell
    // which block a line came from.
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += std::string(128, "0123"[i]) + "\r\n";
    return text + std::string(132, 'A') + "\r\n";
}

// Gives these tests a suite name of their own on top of the shared fixture.
class NvmFiles : public FilesTest {};

TEST_F(NvmFiles, SavedImageWrittenBackRestoresTheMeterMemory) {
    sim::Meter& m = connect();
    const auto before = m.nv;

    // The name is given without an extension, so the file written is backup.NVM.
    ASSERT_TRUE(meterToFile(f.s, path("backup")));
    EXPECT_TRUE(f.dialogs.shown.empty());

    // Five reads to address 1, each 4000 ms after the answer to the one before.
    const std::vector<std::string> reads = {"*1XW1F", "*1XW3F", "*1XW5F", "*1XW7F", "*1XXA0"};
    // The first five writes are the reads of blocks 1 to 5. Their high addresses are 1F, 3F, 5F,
    // 7F and A0.
    EXPECT_EQ(heard(), reads);
    // Each gap is the 4 s pause plus 128'000 µs more. The pause starts only after the answer has
    // come in, so the gap must also cover the time the answer takes to arrive.
    for (size_t i = 1; i < reads.size(); ++i)
        EXPECT_GE(writtenAtUs(i) - writtenAtUs(i - 1), 4'000'000 + 128'000);

    // Four lines of 128 digits and one of 132, each ending CR LF, as answered.
    const std::string file = read("backup.NVM");
    EXPECT_EQ(file, wordsHex(m, 0x1F, 0x00) + "\r\n" + wordsHex(m, 0x3F, 0x20) + "\r\n" +
                        wordsHex(m, 0x5F, 0x40) + "\r\n" + wordsHex(m, 0x7F, 0x60) + "\r\n" +
                        wordsHex(m, 0xA0, 0x80) + "\r\n");
    // 130 is 128 digits plus CR LF. 134 is the last block's 132 digits plus CR LF.
    EXPECT_EQ(file.size(), 4 * 130u + 134u);
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"backup.NVM"});

    // Change the meter's memory (not its identity word), then load the file.
    for (int a = 0; a <= 0xA0; ++a)
        if (a != 0x6D) m.nv[a] = static_cast<std::uint16_t>(m.nv[a] ^ 0x5A5A);
    const auto changed = m.nv;
    peer.bus().forgetCommands();
    // Taken before the load so that the load's total duration can be checked at the end.
    const std::int64_t loadStart = f.clock.nowUs();

    ASSERT_TRUE(fileToMeter(f.s, path("backup")));
    const auto lines = heard();
    ASSERT_EQ(lines.size(), 5u);
    // Block 1 is written back exactly as it was read: the same 128 digits, headed by its high
    // address.
    EXPECT_EQ(lines[0], "*1WW1F" + wordsHex(m, 0x1F, 0x00));
    // Block 2 starts at location 3A: its first 20 digits (3F to 3B) are left out.
    EXPECT_EQ(lines[1].substr(0, 6), "*1WR3A");
    // 108 digits is 27 words, which covers locations 3A down to 20.
    EXPECT_EQ(lines[1].size(), 6u + 108u);
    EXPECT_EQ(lines[2].substr(0, 6), "*1WW5F");
    EXPECT_EQ(lines[3].substr(0, 6), "*1WW7F");
    EXPECT_EQ(lines[4].substr(0, 6), "*1WXA0");
    // These are writes 6 to 10, because writes 0 to 4 were the reads. Between writes during a load
    // the gap is exactly the 4 s pause, since no answers are awaited.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(writtenAtUs(5 + i) - writtenAtUs(5 + i - 1), 4'000'000);
    EXPECT_GE(f.clock.nowUs() - loadStart, 5 * 4'000'000);

    // Every word gets its saved value back, except 3B to 3F. Those were never sent, so they keep
    // the changed value.
    for (int a = 0; a <= 0xA0; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(m.nv[a], (a >= 0x3B && a <= 0x3F) ? changed[a] : before[a]);
    }
    // The session keeps block 2 in its trimmed 108-digit form after the load.
    EXPECT_EQ(f.s.files.NvmBlock[1].size(), 108u);
}

TEST_F(NvmFiles, FileCommandsGoOutInNormalFormWhileRawSendingIsOn) {
    connect();
    // Raw sending is turned on before all three commands, so that each one has to override it.
    f.s.link.RawSend = true;
    write("image.NVM", goodImage());
    ASSERT_TRUE(fileToMeter(f.s, path("image.NVM")));
    ASSERT_TRUE(meterToFile(f.s, path("copy")));
    ASSERT_TRUE(nvmfiles::sendTedsTestFile(f.s, path("image.NVM")));

    const auto w = writes();
    // 5 writes for the load, 5 reads for the save and 1 TEDS line make 11.
    ASSERT_EQ(w.size(), 11u);
    for (const std::string& line : w)
        EXPECT_EQ(line.back(), '\r') << line;
    EXPECT_TRUE(f.s.link.RawSend); // the console's setting is back
}

// Bad files: nothing at all reaches the meter, and the box says why. A
// file that is not there is "not found"; of a file that is, the box says
// what is wrong with it and where.
TEST_F(NvmFiles, ABadImageFileSendsNothing) {
    // Each broken image is a copy of the good one with a single change. Line n starts at offset
    // (n-1)*130.
    const std::string good = goodImage();
    std::string shortLine = good, nonHex = good, quoted = good, longLast = good;
    shortLine.erase(130, 1);   // line 2 has 127 digits
    nonHex[3 * 130 + 5] = 'G'; // line 4
    // The quotes enclose 60 + 1 + 67 = 128 characters. The item therefore has the right length,
    // and the only fault is the comma kept inside it.
    quoted.replace(0, 128, "\"" + std::string(60, '1') + "," + std::string(67, '1') + "\"");
    longLast.insert(4 * 130, "0"); // line 5 has 133
    const std::string fourLines = good.substr(0, 4 * 130);
    std::string lineOf100 = good;
    lineOf100.erase(3 * 130, 28); // line 4 has 100

    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no such file
        std::string says;
    } const cases[] = {
        {"no such file", std::nullopt, "Cannot find NVM file " + path("bad.NVM")},
        {"empty file", std::string(), "bad.NVM holds no blocks; an image needs 5."},
        {"a line missing", fourLines, "bad.NVM holds 4 blocks; an image needs 5."},
        {"short line", shortLine,
         "bad.NVM: line 2 holds 127 characters; a block needs 128 hexadecimal digits."},
        {"line of 100", lineOf100,
         "bad.NVM: line 4 holds 100 characters; a block needs 128 hexadecimal digits."},
        {"character not hex", nonHex,
         "bad.NVM: line 4 holds the character \"G\"; a block needs 128 hexadecimal digits."},
        {"quoted item with a comma", quoted, "bad.NVM: line 1 holds the character \",\""},
        {"last block too long", longLast,
         "bad.NVM: line 5 holds 133 characters; a block needs 132 hexadecimal digits."},
        // Whatever follows the five blocks would not be sent: the file is
        // refused rather than sent in part.
        {"a second image after the first", good + good,
         "bad.NVM: line 6 holds more than the 5 blocks of an image."},
        {"a line of garbage after the image", good + "GARBAGE LINE\r\n",
         "bad.NVM: line 6 holds more than the 5 blocks of an image."},
        {"garbage after blank lines", good + "\r\n\r\n  \r\nGARBAGE LINE",
         "bad.NVM: line 9 holds more than the 5 blocks of an image."},
        {"an item after the last block", good.substr(0, good.size() - 2) + ",0000\r\n",
         "bad.NVM: line 5 holds more than the 5 blocks of an image."},
        {"an empty item after the last block", good.substr(0, good.size() - 2) + ",\r\n",
         "bad.NVM: line 5 holds more than the 5 blocks of an image."},
        {"10 MB of X after the image", good + std::string(10 << 20, 'X'),
         "bad.NVM holds more than 64 KiB; no NVM file is that large."},
    };
    // One connection serves every case. Because every case sends nothing, f.port.writes stays
    // empty throughout.
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.dialogs.shown.clear();
        // Removing the file first makes the "no such file" case independent of earlier rows.
        std::filesystem::remove(path("bad.NVM"));
        if (c.file) write("bad.NVM", *c.file);

        // The name is typed without an extension. The lookup is for bad.NVM.
        EXPECT_FALSE(fileToMeter(f.s, path("bad")));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
        const std::string& text = f.dialogs.shown[0].text;
        if (c.file) {
            // rfind with position 0 is a starts-with test. The box must begin with the full name
            // of the file.
            EXPECT_EQ(text.rfind("NVM file " + path("bad.NVM"), 0), 0u) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_NE(text.find("Nothing was sent to the meter."), std::string::npos);
        } else {
            // For a missing file the box holds only the "Cannot find" line, so the whole text is
            // compared.
            EXPECT_EQ(text, c.says);
        }
    }
}

TEST_F(NvmFiles, AnImageFileWithTrailingBlankLinesIsSent) {
    connect();
    const std::string good = goodImage();
    // A copy of the good image with each CR removed, leaving LF-only line ends.
    std::string lfOnly;
    for (char c : good)
        if (c != '\r') lfOnly += c;
    // The four files: extra empty lines, lines of only blanks and tabs, LF-only line ends, and a
    // last line with no line end at all.
    for (const std::string& file : {good + "\r\n\r\n", good + "  \r\n\t\r\n", lfOnly + "\n\n",
                                    good.substr(0, good.size() - 2)}) {
        SCOPED_TRACE(file.size());
        // Cleared each round, so heard() shows only this file's five lines.
        peer.bus().forgetCommands();
        write("image.NVM", file);
        ASSERT_TRUE(fileToMeter(f.s, path("image")));
        const auto lines = heard();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "*1WW1F" + std::string(128, '0'));
        EXPECT_EQ(lines[4], "*1WXA0" + std::string(132, 'A'));
    }
    EXPECT_TRUE(f.dialogs.shown.empty());
}

// Only a regular file is read: a named pipe would hold the program in its
// opening, a device such as /dev/zero would be read until memory runs out.
// Each is refused at once, for every kind of file, and nothing is sent.
TEST_F(NvmFiles, APipeIsRefusedWithoutOpeningIt) {
    // One pipe for each of the three extensions. The refusal is checked for every kind of file.
    connect();
    makePipe("pipe.NVM");
    makePipe("pipe.PRM");
    makePipe("pipe.TF1");
    struct Case {
        // All three senders share this signature, so one table can drive them all.
        bool (*action)(Session&, const std::string&);
        const char* name;
        const char* says;
    } const cases[] = {
        {fileToMeter, "pipe.NVM", "NVM file "},
        {nvmfiles::sendCustomCurveFile, "pipe.PRM", "Custom Curve file "},
        {nvmfiles::sendTedsTestFile, "pipe.TF1", "TEDS Test file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.dialogs.shown.clear();
        // Keeps a mistaken open of the pipe from blocking the test. It lives for one case only,
        // and its destructor stops its thread before the next pipe is tried.
        PipeReleaser release(path(c.name));
        EXPECT_FALSE(c.action(f.s, path(c.name)));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
        EXPECT_EQ(f.dialogs.shown[0].text, c.says + path(c.name) +
                                               " is a device or a pipe, not a file.\n\nNothing "
                                               "was sent to the meter.");
    }
}

TEST_F(NvmFiles, ADeviceOrAFolderIsRefusedWithoutReadingIt) {
    connect();
    // The symlinks live in the test folder and point at a device. The check follows the link to
    // what it names, not to the link itself.
    std::filesystem::create_symlink("/dev/zero", path("zero.NVM"));
    std::filesystem::create_symlink("/dev/zero", path("zero.PRM"));
    std::filesystem::create_symlink("/dev/zero", path("zero.TF1"));
    std::filesystem::create_directory(path("folder.NVM"));
    struct Case {
        bool (*action)(Session&, const std::string&);
        std::string typed;
        std::string says;
    } const cases[] = {
        // A full stop in a folder is no extension: the name gets one.
        {fileToMeter, "/dev/./zero", "Cannot find NVM file /dev/./zero.NVM"},
        {fileToMeter, path("zero"), "NVM file " + path("zero.NVM") + " is a device or a pipe"},
        {nvmfiles::sendCustomCurveFile, "/dev/./zero", "Cannot find Custom Curve file /dev/./ze"},
        {nvmfiles::sendCustomCurveFile, path("zero"), "Custom Curve file " + path("zero.PRM")},
        {nvmfiles::sendTedsTestFile, "/dev/./zero", "Cannot find TEDS Test file /dev/./zero.TF1"},
        {nvmfiles::sendTedsTestFile, path("zero"), "TEDS Test file " + path("zero.TF1")},
        {fileToMeter, path("folder"), "NVM file " + path("folder.NVM") + " is a folder, not a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.dialogs.shown.clear();
        EXPECT_FALSE(c.action(f.s, c.typed));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
        // Only the beginning of each box is compared. Some expected texts are cut short on
        // purpose.
        EXPECT_EQ(f.dialogs.shown[0].text.rfind(c.says, 0), 0u) << f.dialogs.shown[0].text;
    }
}

TEST_F(NvmFiles, AFailedReadWritesNoFileAndKeepsTheOldOne) {
    struct Case {
        const char* name;
        sim::Faults faults;
        const char* says;
    };
    // dropAfterCommands = 2 leaves the third read unanswered. garbage makes the meter answer with
    // junk from the first read on.
    sim::Faults silentAtThree, garbage;
    silentAtThree.dropAfterCommands = 2;
    garbage.garbage = true;
    const Case cases[] = {
        {"no answer to the third read", silentAtThree, "Block 3 of 5 (*1XW5F)"},
        {"junk for an answer", garbage, "Block 1 of 5 (*1XW1F)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session, port and peer for each case, so that faults and writes from one row do
        // not carry over.
        FakeSession fresh;
        SimMeterPeer p;
        sim::MeterConfig cfg;
        cfg.address = 1;
        p.addMeter(cfg).faults = c.faults;
        fresh.port.open(1, "9600,n,8,1");
        fresh.port.setPeer(&p);
        write("old.NVM", "what was there before\r\n");
        // A file already using the name with ".part" must not be touched or removed by the failed
        // save.
        write("old.NVM.part", "the operator's own file\r\n");

        EXPECT_FALSE(meterToFile(fresh.s, path("old")));
        EXPECT_EQ(read("old.NVM"), "what was there before\r\n");
        EXPECT_EQ(read("old.NVM.part"), "the operator's own file\r\n");
        auto names = filesInDir();
        std::sort(names.begin(), names.end());
        // After the failure only the two files that were there before are left. No half-written
        // image or other file remains.
        EXPECT_EQ(names, (std::vector<std::string>{"old.NVM", "old.NVM.part"}));
        ASSERT_EQ(fresh.dialogs.shown.size(), 1u);
        EXPECT_EQ(fresh.dialogs.shown[0].title, "Error");
        EXPECT_NE(fresh.dialogs.shown[0].text.find(c.says), std::string::npos)
            << fresh.dialogs.shown[0].text;
        // The box has to tell the operator that the existing file was left as it was.
        EXPECT_NE(fresh.dialogs.shown[0].text.find("is unchanged"), std::string::npos);
    }
}

// A caller without boxes tells a file it cannot make from a meter that does
// not answer.
TEST_F(NvmFiles, MeterToFileTellsAFileFaultFromALinkFault) {
    sim::Meter& m = connect();
    // The folder does not exist. The outcome is a file fault, found before any read is sent.
    EXPECT_EQ(nvmfiles::meterToFileOutcome(f.s, path("no such folder/b")),
              nvmfiles::ImageOutcome::FileFault);
    EXPECT_TRUE(f.port.writes.empty());
    EXPECT_EQ(nvmfiles::meterToFileOutcome(f.s, path("b")), nvmfiles::ImageOutcome::Done);
    // Once the meter is silent, the same call ends in a link fault, and c.NVM is never created.
    m.faults.silent = true;
    EXPECT_EQ(nvmfiles::meterToFileOutcome(f.s, path("c")), nvmfiles::ImageOutcome::LinkFault);
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"b.NVM"});
}

// The pause after each block is the session's; a caller may stop the
// transfer between blocks, after a block and its pause.
TEST_F(NvmFiles, TransferPausesAsTheSessionSaysAndStopsBetweenBlocksWhenAsked) {
    connect();
    write("img.NVM", goodImage());
    // readNvmFile returns an optional. The first call only checks that the file parses; the second
    // stores its blocks in the session.
    ASSERT_TRUE(nvmfiles::readNvmFile(f.s, path("img")));
    f.s.files.NvmBlock = *nvmfiles::readNvmFile(f.s, path("img"));
    f.s.files.BlockPauseMs = 300;
    std::vector<int> done;
    std::vector<std::int64_t> doneAtUs;
    nvmfiles::TransferSteps steps;
    steps.blockDone = [&](int n) {
        done.push_back(n);
        doneAtUs.push_back(f.clock.nowUs());
    };
    // Checked between blocks: stopRequested returns true once two blocks are done, so the transfer
    // stops before block 3.
    steps.stopRequested = [&] { return done.size() == 2; };
    // A transfer that was stopped reports false.
    EXPECT_FALSE(nvmfiles::SendNVMData(f.s, steps));
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
    const auto lines = heard();
    ASSERT_EQ(lines.size(), 2u);
    // Even though the blocks are sent directly from the session here, block 2 still goes out
    // trimmed as WR3A.
    EXPECT_EQ(lines[1].substr(0, 6), "*1WR3A");
    // Each block is counted as soon as it is on the wire, before its pause.
    EXPECT_LT(doneAtUs[0] - writtenAtUs(0), 300'000);
    EXPECT_LT(doneAtUs[1] - writtenAtUs(1), 300'000);
    // The gap between writes is at least the session's 300 ms and less than 4 s. The pause
    // therefore comes from BlockPauseMs, not from a fixed length.
    EXPECT_GE(writtenAtUs(1) - writtenAtUs(0), 300'000);
    EXPECT_LT(writtenAtUs(1) - writtenAtUs(0), 4'000'000);
}

// A block that has gone out on the wire is written, however the transfer
// ends after it; one that never went out is not. The count the caller is
// given is what the meter heard.
TEST(NvmTransferCount, ABlockCountsOnceItIsOnTheWire) {
    // ProgramEnds ends the link through endLink; PortLost closes the port underneath the transfer.
    enum class Cut { ProgramEnds, PortLost };
    const struct {
        const char* what;
        std::int64_t atMs; // blocks go out at 0, 4, 8, 12 and 16 s
        Cut cut;
        int written;
        bool whole;
    } cases[] = {
        {"the program ends in the pause after block 1", 1'000, Cut::ProgramEnds, 1, false},
        {"the program ends in the pause after block 5", 17'000, Cut::ProgramEnds, 5, true},
        {"the port is lost in the pause after block 2", 5'000, Cut::PortLost, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSession f;
        SimMeterPeer peer;
        sim::MeterConfig cfg;
        cfg.family = 1;
        cfg.address = 1;
        peer.addMeter(cfg);
        f.port.open(1, "9600,n,8,1");
        f.port.setPeer(&peer);
        f.s.link.CharTime = 1;
        // The blocks are put straight into the session, so no file is involved.
        f.s.files.NvmBlock = {std::string(128, '1'), std::string(128, '2'), std::string(128, '3'),
                              std::string(128, '4'), std::string(132, '5')};
        // The cut fires at its time on the fake clock while SendNVMData is pausing.
        f.clock.schedule(c.atMs * 1000, [&] {
            if (c.cut == Cut::ProgramEnds)
                endLink(f.s);
            else
                f.port.close();
        });
        int written = 0;
        nvmfiles::TransferSteps steps;
        steps.blockDone = [&](int n) { written = n; };
        EXPECT_EQ(nvmfiles::SendNVMData(f.s, steps), c.whole);
        // Lets the last block's characters finish crossing the line before the meter's commands
        // are counted.
        f.clock.advanceMs(500); // the line carries the last block out
        f.port.readAll();
        EXPECT_EQ(written, c.written);
        // The count reported to blockDone and the number of commands the meter heard must agree.
        EXPECT_EQ(peer.commandTexts().size(), std::size_t(c.written)) << "what the meter heard";
    }
}

// On an RS-485 bus whose connected meter is not at address 1, the image and
// TEDS commands, which always go to address 1, would act on another meter:
// they are refused before anything is read, written or sent, and the box
// says which meter they would reach. A custom curve goes to the connected
// meter and is not concerned; on a meter's own line nothing changes.
TEST_F(NvmFiles, OnASharedBusTheFixedAddressNeverReachesAnotherMeter) {
    sim::Meter& one = connect();
    sim::MeterConfig cfg;
    cfg.family = 1;
    cfg.address = 2;
    // A second meter at address 2 on the same bus. The session is connected to it through
    // MultiDrop with MeterAddr "2".
    sim::Meter& two = peer.addMeter(cfg);
    f.s.meter.MultiDrop = true;
    f.s.meter.MeterAddr = "2";
    write("img.NVM", goodImage());
    write("t.TF1", "0102");
    // Both meters' memories are copied, to prove afterwards that neither was changed.
    const auto oneBefore = one.nv, twoBefore = two.nv;

    const struct {
        std::int16_t mode;
        const char* typed;
    } refused[] = {
        {nvmfiles::kMeterToFile, "copy"},
        {nvmfiles::kFileToMeter, "img"},
        {nvmfiles::kTedsTest, "t"},
    };
    // Each mode goes through runFileAction, the same path as pressing Enter. The refusal has to
    // happen before any file is read or any byte is written.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.mode);
        f.dialogs.shown.clear();
        f.s.files.FileMode = c.mode;
        EXPECT_FALSE(nvmfiles::runFileAction(f.s, path(c.typed)));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, "Error");
        EXPECT_EQ(f.dialogs.shown[0].text,
                  "This command always goes to address 1: on this RS-485 bus it would reach the "
                  "meter at address 1, not the connected meter at address 2.\n\nNothing was "
                  "sent.");
    }
    EXPECT_TRUE(heard().empty()) << "neither meter heard anything";
    EXPECT_EQ(one.nv, oneBefore);
    EXPECT_EQ(two.nv, twoBefore);
    // The save was refused before any file was created.
    EXPECT_FALSE(std::filesystem::exists(path("copy.NVM")));

    // The custom curve goes to the connected meter, as it always has.
    write("c.PRM", std::string(84, '3') + "\r\n" + std::string(84, '4'));
    f.s.files.FileMode = nvmfiles::kCustomCurve;
    EXPECT_TRUE(nvmfiles::runFileAction(f.s, path("c")));
    ASSERT_EQ(heard().size(), 2u);
    // The first curve line goes to *2, the connected meter, not to address 1.
    EXPECT_EQ(heard()[0].substr(0, 6), "*2WL69");

    // Connected to meter 1 itself, or to a meter on its own line: sent to 1.
    for (const bool multiDrop : {true, false}) {
        SCOPED_TRACE(multiDrop);
        peer.bus().forgetCommands();
        f.s.meter.MultiDrop = multiDrop;
        f.s.meter.MeterAddr = multiDrop ? "1" : "2";
        f.s.files.FileMode = nvmfiles::kTedsTest;
        EXPECT_TRUE(nvmfiles::runFileAction(f.s, path("t")));
        EXPECT_EQ(heard(), std::vector<std::string>{"*1TWA00102"});
    }
}

// The box names the file looked for, in full: a name typed without a
// folder is looked for in the folder the program works in.
TEST_F(NvmFiles, CannotFindNamesTheFileLookedFor) {
    connect();
    // The process id makes it unlikely that a file of that name already exists in the working
    // folder.
    const std::string typed = "no-such-image-" + std::to_string(::getpid());
    EXPECT_FALSE(fileToMeter(f.s, typed));
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
    // The name was typed without a folder, so the box shows the working folder joined to the name
    // plus ".NVM".
    EXPECT_EQ(f.dialogs.shown[0].text,
              "Cannot find NVM file " +
                  (std::filesystem::current_path() / (typed + ".NVM")).string());
    EXPECT_TRUE(f.port.writes.empty());
}

TEST_F(NvmFiles, AFileThatCannotBeMadeIsReportedBeforeTheMeterIsAsked) {
    connect();
    // The folder named in the path does not exist, so the file cannot be created.
    const std::string where = path("no such folder/backup");
    EXPECT_FALSE(meterToFile(f.s, where));
    // The meter is never asked, because the file problem is found first.
    EXPECT_TRUE(f.port.writes.empty());
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
    EXPECT_EQ(f.dialogs.shown[0].text, "Cannot create NVM file " + where +
                                           ".NVM: its folder does not exist.\n\nNothing was "
                                           "read from the meter.");
}

// A name that stands for something other than a file is told before the
// twenty seconds of reads, not after them, and what has it is left alone.
TEST_F(NvmFiles, ANameTakenByAFolderOrAPipeIsReportedBeforeTheMeterIsAsked) {
    connect();
    std::filesystem::create_directory(path("folder.NVM"));
    makePipe("pipe.NVM");
    struct Case {
        const char* typed;
        const char* has;
    } const cases[] = {
        {"folder", "a folder has that name"},
        {"pipe", "a device or a pipe has that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.dialogs.shown.clear();
        // With the meter's answers and pauses on fake time, an unchanged clock proves the save
        // ended without waiting on the meter.
        const std::int64_t start = f.clock.nowUs();
        EXPECT_FALSE(meterToFile(f.s, path(c.typed)));
        EXPECT_TRUE(f.port.writes.empty());
        EXPECT_EQ(f.clock.nowUs(), start); // no waiting on the meter either
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
        EXPECT_EQ(f.dialogs.shown[0].text, "Cannot create NVM file " + path(c.typed) + ".NVM: " +
                                               c.has + ".\n\nNothing was read from the meter.");
    }
    // The folder and the pipe that hold the names are still there, and they are still a folder and
    // a pipe.
    EXPECT_TRUE(std::filesystem::is_directory(path("folder.NVM")));
    EXPECT_TRUE(std::filesystem::is_fifo(path("pipe.NVM")));
    auto names = filesInDir();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.NVM", "pipe.NVM"}));
}

TEST_F(NvmFiles, SavingOverAnImageReplacesItAndLeavesOtherFilesAlone) {
    sim::Meter& m = connect();
    // An old image is already at the name, beside an unrelated ".part" file.
    write("backup.NVM", goodImage());
    write("backup.NVM.part", "the operator's own file\r\n");

    ASSERT_TRUE(meterToFile(f.s, path("backup")));
    EXPECT_TRUE(f.dialogs.shown.empty());
    EXPECT_EQ(heard().size(), 5u);
    const std::string file = read("backup.NVM");
    EXPECT_EQ(file.size(), 4 * 130u + 134u);
    // The new file holds what the meter answered, not the old image's repeated digits.
    EXPECT_EQ(file.substr(0, 130), wordsHex(m, 0x1F, 0x00) + "\r\n");
    EXPECT_EQ(file.substr(4 * 130), wordsHex(m, 0xA0, 0x80) + "\r\n");
    EXPECT_EQ(read("backup.NVM.part"), "the operator's own file\r\n");
    auto names = filesInDir();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"backup.NVM", "backup.NVM.part"}));
}

// The disk is full when the image read from the meter is written: the
// image already there stays byte for byte, and the message says why.
TEST_F(NvmFiles, AFullDiskKeepsTheImageThereAndSaysWhy) {
    FullDisk disk;
    // The test needs a disk that can be filled. Where one cannot be mounted, the test is skipped
    // with the reason.
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    connect();
    disk.write("backup.NVM", goodImage());
    // The old image is written before the disk is filled, so only the new save runs out of space.
    disk.fill();
    EXPECT_EQ(nvmfiles::meterToFileOutcome(f.s, disk.file("backup")),
              nvmfiles::ImageOutcome::FileFault);
    // All five reads still happen. The failure comes at the write that follows them.
    EXPECT_EQ(heard().size(), 5u);
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
    const std::string shown = disk.file("backup.NVM");
    EXPECT_EQ(f.dialogs.shown[0].text, "Cannot create NVM file " + shown +
                                           ": No space left on device.\n\nNo file was "
                                           "written; " +
                                           shown + " is unchanged.");
    EXPECT_EQ(disk.read("backup.NVM"), goodImage());
    EXPECT_EQ(disk.names(), std::vector<std::string>{"backup.NVM"});
    // NvmBlock is left all empty, so the blocks that were read are not recorded as saved.
    EXPECT_EQ(f.s.files.NvmBlock, (std::array<std::string, 5>{})) << "nothing taken as saved";
}

TEST_F(NvmFiles, CustomCurveGoesToTheConnectedMeterUpperHalfFirst) {
    sim::MeterConfig cfg;
    // The fixture's connect is not used. The meter is placed at address 7, matching the session's
    // MeterAddr, which shows the curve goes to the connected meter.
    cfg.family = 3;
    cfg.address = 7;
    sim::Meter& m = peer.addMeter(cfg);
    f.port.open(1, "9600,n,8,1");
    f.port.setPeer(&peer);
    f.s.meter.MeterAddr = "7";
    const std::string lower(84, '1'), upper(84, '2');
    // The file's first line is the lower half and its second line the upper half. A trailing empty
    // line is allowed.
    write("curve.PRM", lower + "\r\n" + upper + "\r\n\r\n");

    struct Case {
        std::int16_t vf;
        const char* first;
        const char* second;
        int firstHigh, secondHigh;
    } const cases[] = {{0, "*7WL69", "*7WL54", 0x69, 0x54}, {1, "*7WLFF", "*7WLEA", 0xFF, 0xEA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vf);
        peer.bus().forgetCommands();
        f.s.memory.VfCurve = c.vf;
        ASSERT_TRUE(nvmfiles::sendCustomCurveFile(f.s, path("curve")));
        const auto lines = heard();
        ASSERT_EQ(lines.size(), 2u);
        // The second line of the file, the upper half, is sent first.
        EXPECT_EQ(lines[0], c.first + upper);
        EXPECT_EQ(lines[1], c.second + lower);
        // The two halves are exactly 2 s apart.
        EXPECT_EQ(f.port.writes[1].atUs - f.port.writes[0].atUs, 2'000'000);
        f.port.writes.clear();
        f.clock.advanceMs(500); // the last write reaches the meter
        f.port.readAll();
        // The upper half's '2' digits give 0x2222 at its high word.
        EXPECT_EQ(m.nv[c.firstHigh], 0x2222);
        // high - 20 is the lowest of the 21 words of the lower half, for example 0x54 - 20 = 0x40.
        // It holds 0x1111 from the '1' digits.
        EXPECT_EQ(m.nv[c.secondHigh - 20], 0x1111);
    }
}

TEST_F(NvmFiles, ABadCustomCurveFileSendsNothing) {
    connect();
    // One valid item of 84 hex digits, used to build each broken curve file.
    const std::string item(84, 'A');
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no such file
        std::string says;
    } const cases[] = {
        {"no such file", std::nullopt, "Cannot find Custom Curve file " + path("c.PRM")},
        {"one line", item + "\r\n", " holds 1 item; a curve needs 2."},
        {"empty", "", " holds no items; a curve needs 2."},
        {"short second item", item + "\r\n" + item.substr(1) + "\r\n",
         ": line 2 holds 83 characters; an item needs 84 hexadecimal digits."},
        {"not hex", "x" + item.substr(1) + "\r\n" + item + "\r\n",
         ": line 1 holds the character \"x\"; an item needs 84 hexadecimal digits."},
        {"a third line", item + "\r\n" + item + "\r\n" + item + "\r\n",
         ": line 3 holds more than the 2 items of a curve."},
        {"binary after the items", item + "\r\n" + item + "\r\n\r\n" + std::string(300, '\x01'),
         ": line 4 holds more than the 2 items of a curve."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.dialogs.shown.clear();
        std::filesystem::remove(path("c.PRM"));
        if (c.file) write("c.PRM", *c.file);
        EXPECT_FALSE(nvmfiles::sendCustomCurveFile(f.s, path("c")));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
        const std::string& text = f.dialogs.shown[0].text;
        // For an existing file the whole box is compared: file name, fault and the closing line.
        if (c.file)
            EXPECT_EQ(text, "Custom Curve file " + path("c.PRM") + c.says +
                                "\n\nNothing was sent to the meter.");
        else
            EXPECT_EQ(text, c.says);
    }
}

TEST_F(NvmFiles, TedsTestSendsTheFirstItemToAddressOne) {
    connect();
    // Only the first item, the text up to the comma, is sent. The rest of the line and the second
    // line are ignored.
    write("t.TF1", "0011AABB,rest of line\r\nsecond line\r\n");
    ASSERT_TRUE(nvmfiles::sendTedsTestFile(f.s, path("t")));
    EXPECT_EQ(heard(), std::vector<std::string>{"*1TWA00011AABB"});

    // A file whose only line is empty holds no item. It is reported with the same "Cannot find"
    // text as a missing file.
    write("empty.TF1", "\r\n");
    EXPECT_FALSE(nvmfiles::sendTedsTestFile(f.s, path("empty")));
    EXPECT_FALSE(nvmfiles::sendTedsTestFile(f.s, path("missing")));
    ASSERT_EQ(f.dialogs.shown.size(), 2u);
    EXPECT_EQ(f.dialogs.shown[0].text, "Cannot find TEDS Test file " + path("empty.TF1"));
    EXPECT_EQ(f.dialogs.shown[1].text, "Cannot find TEDS Test file " + path("missing.TF1"));
    for (const auto& box : f.dialogs.shown)
        EXPECT_EQ(box.title, "Open Error");
    // The single write is the first send. Neither failed call wrote anything.
    EXPECT_EQ(f.port.writes.size(), 1u);
}

// The TEDS command carries 32 words, 128 hex digits at most: an item it
// cannot carry is refused, not sent as it stands.
TEST_F(NvmFiles, ATedsItemTheCommandCannotCarryIsRefused) {
    connect();
    // 128 digits is the most the command can carry, and it is sent as it stands.
    const std::string full(128, 'C');
    write("full.TF1", full + "\r\nanything else\r\n");
    ASSERT_TRUE(nvmfiles::sendTedsTestFile(f.s, path("full")));
    EXPECT_EQ(heard(), std::vector<std::string>{"*1TWA0" + full});
    f.port.writes.clear();

    std::string binary;
    // Byte i is i*7+1 truncated to a char, so the first byte has code 01. The fault is reported on
    // that first byte.
    for (int i = 0; i < 300; ++i)
        binary += static_cast<char>(i * 7 + 1);
    struct Case {
        const char* name;
        std::string file;
        std::string says;
    } const cases[] = {
        {"129 digits", full + "0\r\n", "line 1 holds 129 characters"},
        {"a line of 5000", std::string(5000, 'A') + "\r\n", "line 1 holds 5000 characters"},
        {"300 bytes of binary", binary, "line 1 holds the character of code 01 hex"},
        {"blanks inside", "12 34\r\n", "line 1 holds the character \" \""},
        {"an empty first item", ",1234\r\n", "line 1 is empty"},
        {"an empty quoted item", "\r\n\"\"\r\n", "line 2 is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.dialogs.shown.clear();
        write("t.TF1", c.file);
        EXPECT_FALSE(nvmfiles::sendTedsTestFile(f.s, path("t")));
        EXPECT_TRUE(f.port.writes.empty());
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, "Open Error");
        EXPECT_EQ(f.dialogs.shown[0].text,
                  "TEDS Test file " + path("t.TF1") + ": " + c.says +
                      "; the TEDS test command carries 1 to 128 hexadecimal digits.\n\nNothing "
                      "was sent to the meter.");
    }
}

TEST_F(NvmFiles, EnterRunsTheActionOfTheLastFileMode) {
    connect();
    write("t.TF1", "55");
    write("c.PRM", std::string(84, '3') + "\r\n" + std::string(84, '4'));
    // runFileAction picks the action from FileMode, so setting the mode before each call picks
    // what Enter runs.
    f.s.files.FileMode = nvmfiles::kTedsTest;
    EXPECT_TRUE(nvmfiles::runFileAction(f.s, path("t")));
    f.s.files.FileMode = nvmfiles::kCustomCurve;
    EXPECT_TRUE(nvmfiles::runFileAction(f.s, path("c")));
    const auto lines = heard();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "*1TWA055");
    // The curve goes to address 7, which connect gave the session, while the TEDS line went to
    // address 1.
    EXPECT_EQ(lines[1].substr(0, 6), "*7WL69");
}

} // namespace
