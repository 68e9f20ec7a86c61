// metersim's command line and its stored-memory file, without a line.

#include "MetersimOptions.h"
#include "NvFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using sim::ParsedOptions;
using Outcome = sim::ParsedOptions::Outcome;

// Takes the list by value so each test can pass a braced list straight in.
ParsedOptions parse(std::vector<std::string> args) {
    return sim::parseMetersimOptions(args);
}

TEST(MetersimOptions, TheRunScriptsCommandLines) {
    // scripts/run.sh and scripts/screenshots.sh start it like this.
    const auto r = parse({"--dir", "/tmp/app", "--port", "2", "--baud", "9600", "--family", "1",
                          "--log", "/tmp/m.log"});
    ASSERT_EQ(r.outcome, Outcome::Run) << r.error;
    EXPECT_EQ(r.options.dir, "/tmp/app");
    EXPECT_EQ(r.options.port, 2);
    EXPECT_EQ(r.options.logFile, "/tmp/m.log");
    ASSERT_EQ(r.options.meters.size(), 1u);
    EXPECT_EQ(r.options.meters[0].cfg.baud, 9600);
    EXPECT_EQ(r.options.meters[0].cfg.family, 1);
    // -1 means no vanish fault was given, so the adapter never goes away.
    EXPECT_EQ(r.options.adapterGoneAtUs, -1);
    EXPECT_EQ(r.options.latencyUs, 0) << "byte by byte unless asked";
    // `--latency` is given in milliseconds and stored in microseconds: 16 gives 16'000.
    EXPECT_EQ(parse({"--latency", "16"}).options.latencyUs, 16'000);
    EXPECT_EQ(parse({"--latency", "-1"}).outcome, Outcome::Error);

    // An empty command line is still a valid run: port 2, an RS-232 bus and one meter.
    const auto none = parse({});
    ASSERT_EQ(none.outcome, Outcome::Run);
    EXPECT_EQ(none.options.port, 2);
    EXPECT_EQ(none.options.bus, sim::BusMode::Rs232);
    EXPECT_EQ(none.options.meters.size(), 1u);

    EXPECT_EQ(parse({"--help"}).outcome, Outcome::Help);
    // `-h` gives Help even when it comes after other options.
    EXPECT_EQ(parse({"--family", "3", "-h"}).outcome, Outcome::Help);
    // --version alone is metersim's own version; with a value, the meter's.
    EXPECT_EQ(parse({"--version"}).outcome, Outcome::Version);
    // The meter version is read as hex, so "2A" is 0x2A.
    EXPECT_EQ(parse({"--version", "2A"}).options.meters[0].cfg.version, 0x2A);
    // `--version` without a value is only the program-version request when it stands alone; after
    // other options it is an error.
    EXPECT_EQ(parse({"--family", "3", "--version"}).outcome, Outcome::Error);
}

// `--meter` starts a new meter. Per-meter options that follow it apply to that new meter, while
// `--bus` applies to the whole line.
TEST(MetersimOptions, MeterOptionsDescribeTheLatestMeter) {
    // The options before `--meter` set `meters[0]`; the ones after it set `meters[1]`.
    const auto r = parse({"--bus", "rs485-half", "--address", "1",        "--version",
                          "2A",    "--meter",    "--family",  "3",        "--address",
                          "12",    "--no-vf",    "--mode",    "C",        "--end",
                          "03:0A", "--nv-file",  "b.nv",      "--signal", "sine:500:100:5"});
    ASSERT_EQ(r.outcome, Outcome::Run) << r.error;
    EXPECT_EQ(r.options.bus, sim::BusMode::Rs485Half);
    ASSERT_EQ(r.options.meters.size(), 2u);
    const auto& a = r.options.meters[0];
    const auto& b = r.options.meters[1];
    EXPECT_EQ(a.cfg.address, 1);
    EXPECT_EQ(a.cfg.version, 0x2A);
    // The VF curve is on unless `--no-vf` is given, so the first meter keeps it.
    EXPECT_TRUE(a.cfg.vfCurve);
    EXPECT_TRUE(a.nvFile.empty());
    EXPECT_EQ(b.cfg.family, 3);
    EXPECT_EQ(b.cfg.address, 12);
    EXPECT_FALSE(b.cfg.vfCurve);
    // `--mode C` is one hex digit: 0xC.
    EXPECT_EQ(b.cfg.displayMode, 0xC);
    // `--end 03:0A` sets both end characters as hex bytes, stop first and then start, and also
    // turns custom end characters on.
    EXPECT_TRUE(b.cfg.customEndChars);
    EXPECT_EQ(b.cfg.tstop, 0x03);
    EXPECT_EQ(b.cfg.tstart, 0x0A);
    EXPECT_EQ(b.nvFile, "b.nv");
    // `sine:500:100:5` is read as value 500, amplitude 100 and a period of 5 seconds.
    EXPECT_EQ(b.cfg.signal.kind, sim::Signal::Kind::Sine);
    EXPECT_DOUBLE_EQ(b.cfg.signal.value, 500);
    EXPECT_DOUBLE_EQ(b.cfg.signal.amplitude, 100);
    EXPECT_DOUBLE_EQ(b.cfg.signal.periodS, 5);
}

// Each row pairs a `--fault` argument with a check on the parsed faults. A bare name takes its
// defaults: slow is 2 characters every 1500 ms, junk-before is 3 bytes, noise is 3 bytes every 50
// ms, and drop comes after 3 commands. The `drop-at` value is in seconds and is stored in
// microseconds, so 1.5 becomes 1'500'000.
TEST(MetersimOptions, Faults) {
    const struct {
        const char* fault;
        bool (*check)(const sim::Faults&);
    } cases[] = {
        {"silent", [](const sim::Faults& f) { return f.silent; }},
        {"no-cr", [](const sim::Faults& f) { return f.noCarriageReturn; }},
        {"echo", [](const sim::Faults& f) { return f.echo; }},
        {"garbage", [](const sim::Faults& f) { return f.garbage; }},
        {"baud-mismatch", [](const sim::Faults& f) { return f.baudMismatch; }},
        {"slow", [](const sim::Faults& f) { return f.slowPieceChars == 2 && f.slowGapMs == 1500; }},
        {"slow:3:1800",
         [](const sim::Faults& f) { return f.slowPieceChars == 3 && f.slowGapMs == 1800; }},
        {"junk-before", [](const sim::Faults& f) { return f.junkBefore == 3; }},
        {"junk-before:7", [](const sim::Faults& f) { return f.junkBefore == 7; }},
        {"noise", [](const sim::Faults& f) { return f.noiseEveryMs == 50 && f.noiseBytes == 3; }},
        {"noise:20:5",
         [](const sim::Faults& f) { return f.noiseEveryMs == 20 && f.noiseBytes == 5; }},
        {"drop", [](const sim::Faults& f) { return f.dropAfterCommands == 3; }},
        {"drop:0", [](const sim::Faults& f) { return f.dropAfterCommands == 0; }},
        {"drop-at:1.5", [](const sim::Faults& f) { return f.dropAtUs == 1'500'000; }},
    };
    // Each fault is parsed on its own and lands on the first meter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto r = parse({"--fault", c.fault});
        ASSERT_EQ(r.outcome, Outcome::Run) << r.error;
        EXPECT_TRUE(c.check(r.options.meters[0].cfg.faults));
    }

    // The adapter belongs to the line, whichever meter it is given with.
    const auto v = parse({"--meter", "--address", "2", "--fault", "vanish-at:2.5"});
    ASSERT_EQ(v.outcome, Outcome::Run) << v.error;
    EXPECT_EQ(v.options.adapterGoneAtUs, 2'500'000);
    EXPECT_EQ(v.options.adapterBackAfterUs, -1); // and stays away

    // Pulled out and put back in, again and again.
    const auto every = parse({"--fault", "vanish-every:60:2.5"});
    ASSERT_EQ(every.outcome, Outcome::Run) << every.error;
    EXPECT_EQ(every.options.adapterGoneAtUs, 60'000'000);
    EXPECT_EQ(every.options.adapterBackAfterUs, 2'500'000);
    EXPECT_EQ(every.options.adapterAgainAfterUs, 60'000'000);
    // With only the period given, 10 s, the adapter comes back after 5 s.
    EXPECT_EQ(parse({"--fault", "vanish-every:10"}).options.adapterBackAfterUs, 5'000'000);
}

// Each bad line must give Error, and its message must contain the expected fragment.
TEST(MetersimOptions, BadCommandLinesSayWhy) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--baud", "9601"}, "--baud"},
        {{"--baud"}, "needs a value"},
        {{"--address", "32"}, "0-31"},
        {{"--address", "1x"}, "not a number"},
        {{"--port", "0"}, "--port"},
        {{"--bus", "rs422"}, "--bus"},
        {{"--family", "256"}, "0-255"},
        {{"--width", "1"}, "0 or 2-20"},
        {{"--version", "G0"}, "not a number"},
        {{"--signal", "square"}, "unknown signal"},
        {{"--signal", "sine:1:2:0"}, "period"},
        {{"--fault", "smoke"}, "unknown fault"},
        {{"--fault", "slow:0"}, "--fault slow"},
        {{"--fault", "noise:0"}, "--fault noise"},
        {{"--fault", "junk-before:0"}, "--fault junk-before"},
        {{"--fault", "drop-at"}, "needs seconds"},
        {{"--fault", "vanish-at:-1"}, "vanish-at"},
        {{"--fault", "vanish-at:soon"}, "not a number"},
        {{"--fault", "vanish-every"}, "vanish-every needs seconds"},
        {{"--fault", "vanish-every:0"}, "more than 0 seconds"},
        {{"--fault", "vanish-every:5:0"}, "more than 0 seconds"},
        {{"--colour", "red"}, "unknown option"},
    };
    for (const auto& c : cases) {
        // Labels the trace with the first one or two arguments; some cases have only one.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const auto r = parse(c.args);
        EXPECT_EQ(r.outcome, Outcome::Error);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
}

// The names written with a trailing "[" must appear in the help followed by a bracket, as the help
// prints them.
TEST(MetersimOptions, HelpDescribesEveryFault) {
    const std::string help = sim::kMetersimHelp;
    for (const char* name :
         {"silent", "no-cr", "echo", "garbage", "slow[", "baud-mismatch", "junk-before", "noise[",
          "drop[", "drop-at", "vanish-at", "vanish-every"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// ---------------------------------------------------------------- memory file

// A memory file in a folder of its own (which also takes the file's
// temporary twin, should one be left behind).
struct TempFile {
    // Declared before `path`, because `path` is initialized from it and members are built in
    // declaration order.
    TempFolder folder;
    std::string path = folder.file("metersim-nv.txt");
};

TEST(MetersimNvFile, WrittenMemoryReadsBackTheSame) {
    sim::NvMemory words{};
    // `*` binds tighter than `^`, so each word is (i × 0x0101) XOR 0xA5F0; for i = 1 that is
    // 0x0101 ^ 0xA5F0 = 0xA4F1, and no two indexes share a word.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i * 0x0101 ^ 0xA5F0);
    TempFile f;
    std::string why;
    ASSERT_TRUE(sim::writeNvFile(f.path, words, why)) << why;
    // The temporary twin must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(f.path + ".tmp"));

    sim::NvMemory back{};
    EXPECT_EQ(sim::readNvFile(f.path, back, why), sim::NvFileRead::Loaded) << why;
    EXPECT_EQ(back, words);
}

TEST(MetersimNvFile, MissingAndUnusableFiles) {
    sim::NvMemory words{};
    words.fill(0x1234);
    std::string why;
    // A path that does not exist is Missing. A directory exists but cannot be read as a file, so
    // it is Unusable.
    EXPECT_EQ(sim::readNvFile("/nonexistent/metersim.nv", words, why), sim::NvFileRead::Missing);
    EXPECT_EQ(sim::readNvFile("/tmp", words, why), sim::NvFileRead::Unusable);

    // Valid text for 256 words of 0x1234. The cases below cut it, extend it or swap its last word,
    // which takes the final "1234\n", its last 5 characters.
    const std::string good = sim::formatNvText(words);
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "0 words"},
        {good.substr(0, good.rfind(' ')), "255 words"},
        {good + "0000\n", "more than 256"},
        {"# comment\n" + good.substr(0, good.size() - 5) + "12G4\n", "\"12G4\""},
        {good.substr(0, good.size() - 5) + "123\n", "\"123\""},
        {good.substr(0, good.size() - 5) + "-123\n", "\"-123\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::istringstream in(c.text);
        sim::NvMemory out{};
        // Filling with a marker value shows whether a failed parse wrote anything into `out`.
        out.fill(0x7777);
        // Cleared so a message left over from the previous case cannot satisfy this case's `find`.
        why.clear();
        EXPECT_FALSE(sim::parseNvText(in, out, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(out[0], 0x7777) << "an unusable file changes nothing";
    }
}

} // namespace
