// Real time, the whole program: the scripted program (meterutil's own
// start-up, windows and Qt serial layer) against a running metersim, the
// operator acting on what the meter has heard (metersim's log). Exit from
// inside a wait ends the process with code 0, writing nothing more to the
// meter than a word owed to it; Establish on a noisy line fails. How soon
// and how cheaply the process ends is measured by bench/realrun_bench.

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

long long monoMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One line the scripted program reported.
struct Event {
    long long atMs = -1;
    long long cpuMs = -1;
    std::string text;
};

struct ProgramRun {
    int exitCode = -1;   // -1: it did not end normally
    long long endMs = 0; // when it was reaped
    long long cpuMs = 0; // all the CPU it used
    std::map<std::string, Event> events;
    std::string output;
};

class RealRun : public ::testing::Test {
  protected:
    TempFolder folder;
    const fs::path dir{folder.path()};
    pid_t sim = -1;

    void SetUp() override {
        std::ofstream(dir / "Settings.SSS") << "15021\r\n"; // a DPM on Com 2 at 9600 baud
    }
    void TearDown() override {
        if (sim > 0) {
            kill(sim, SIGTERM);
            int status = 0;
            waitpid(sim, &status, 0);
        }
    }

    static pid_t spawn(const std::vector<std::string>& args, int stdoutFd) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            std::_Exit(127);
        }
        return pid;
    }

    void startMeter(std::vector<std::string> faults, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {METERSIM_PATH,
                                         "--dir",
                                         dir.string(),
                                         "--port",
                                         "2",
                                         "--baud",
                                         "9600",
                                         "--family",
                                         "1",
                                         "--log",
                                         (dir / "metersim.log").string()};
        args.insert(args.end(), more.begin(), more.end());
        for (const auto& f : faults) {
            args.push_back("--fault");
            args.push_back(f);
        }
        sim = spawn(args, -1);
        ASSERT_GT(sim, 0);
        for (int i = 0; i < 500 && !fs::is_symlink(dir / "ports" / "COM2"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::is_symlink(dir / "ports" / "COM2")) << "metersim did not start";
    }

    ProgramRun runProgram(const std::string& scenario) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const pid_t pid =
            spawn({SCRIPTED_PATH, scenario, dir.string(), (dir / "metersim.log").string()}, out[1]);
        close(out[1]);
        ProgramRun r;
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
            r.output.append(buf, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        rusage use{};
        wait4(pid, &status, 0, &use);
        r.endMs = monoMs();
        r.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000LL +
                  (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000;
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        std::istringstream lines(r.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string name;
            Event e;
            in >> name >> e.atMs >> e.cpuMs;
            std::getline(in, e.text);
            r.events[name] = e;
        }
        return r;
    }

    // Stops the simulator, which saves its memory file on the way out.
    void stopMeter() {
        if (sim <= 0) return;
        kill(sim, SIGTERM);
        int status = 0;
        waitpid(sim, &status, 0);
        sim = -1;
    }

    // The 256 words of a simulator's memory file.
    static std::vector<unsigned> memoryWords(const fs::path& file) {
        std::ifstream in(file);
        std::vector<unsigned> words;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream l(line);
            std::string w;
            while (l >> w)
                words.push_back(static_cast<unsigned>(std::stoul(w, nullptr, 16)));
        }
        return words;
    }

    std::string meterLog() const {
        std::ifstream in(dir / "metersim.log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // The whole lines the meter heard, in order (without the log's time).
    static std::vector<std::string> heardLines(const std::string& log) {
        std::vector<std::string> lines;
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find(" <- ");
            if (at == std::string::npos || line.find("(no CR") != std::string::npos) continue;
            lines.push_back(line.substr(at + 4));
        }
        return lines;
    }

    // How much of the meter's log there was when the operator acted.
    static size_t logAtExit(const ProgramRun& r) { return std::stoul(r.events.at("EXIT").text); }

    // Exit was chosen during a wait: the process ends with code 0, and the
    // end comes at all (it takes well under a second; ten is the limit).
    void expectPromptEnd(const ProgramRun& r) {
        SCOPED_TRACE(r.output);
        ASSERT_TRUE(r.events.count("EXIT")) << "Exit was not chosen";
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.events.count("ENDED")) << "the event loop did not return";
        EXPECT_LT(r.endMs - r.events.at("EXIT").atMs, 10000) << "ms from Exit to the end";
    }

    // Get Setup ended by the operator (`scenario`) while its probe word was
    // in the meter: the process ends as Exit ends it, and the only thing
    // the meter hears afterwards is the stored word going back, which its
    // memory then holds again.
    void endWhileTheProbeIsInTheMeter(const std::string& scenario) {
        const fs::path nv = dir / "meter.nv";
        startMeter({}, {"--nv-file", nv.string()});
        const ProgramRun r = runProgram(scenario);
        ASSERT_TRUE(r.events.count("GET_SETUP")) << r.output << meterLog();
        expectPromptEnd(r);
        const std::string log = meterLog();
        SCOPED_TRACE(log);
        // The word as the meter first gave it: location 15 in the first answer.
        const size_t read = log.find("<- *0XU1D");
        const size_t answer = log.find("-> ", read);
        ASSERT_NE(answer, std::string::npos);
        const std::string stored = log.substr(answer + 3 + 32, 4);

        const size_t at = logAtExit(r);
        ASSERT_LE(at, log.size());
        const std::vector<std::string> before = heardLines(log.substr(0, at));
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(before.back(), "*0W1151" + stored.substr(1))
            << "the probe word was not the last the meter heard when the operator acted";
        const std::vector<std::string> after = heardLines(log.substr(at));
        ASSERT_FALSE(after.empty()) << "the stored word did not go back";
        for (const std::string& line : after)
            EXPECT_EQ(line, "*0W115" + stored) << "heard after the operator acted";

        stopMeter();
        const std::vector<unsigned> words = memoryWords(nv);
        ASSERT_EQ(words.size(), 256u);
        EXPECT_EQ(words[0x15], std::stoul(stored, nullptr, 16));
    }
};

// Exit while the probe word is in the meter.
TEST_F(RealRun, ExitDuringGetSetupEndsTheProcessAtOnce) {
    endWhileTheProbeIsInTheMeter("exit-during-get-setup");
}

TEST_F(RealRun, ClosingTheMainMenuDuringATableReadEndsTheProcess) {
    startMeter({});
    const ProgramRun r = runProgram("close-during-table-read");
    ASSERT_TRUE(r.events.count("TABLE")) << r.output << meterLog();
    expectPromptEnd(r);
    // Closed with the table read under way: the meter had heard it.
    const std::string log = meterLog();
    const size_t table = std::stoul(r.events.at("TABLE").text);
    ASSERT_LE(table, logAtExit(r));
    EXPECT_GT(heardLines(log.substr(0, logAtExit(r))).size(),
              heardLines(log.substr(0, table)).size())
        << log;
}

TEST_F(RealRun, NoisyLineEstablishFailsWithinItsLimitThenExitEnds) {
    startMeter({"silent", "noise:50:3"});
    const ProgramRun r = runProgram("establish-then-exit");
    SCOPED_TRACE(r.output);
    ASSERT_TRUE(r.events.count("ESTABLISH_ENDED"));
    const Event& start = r.events.at("ESTABLISH");
    const Event& end = r.events.at("ESTABLISH_ENDED");
    EXPECT_NE(end.text.find("Communication Failed"), std::string::npos);
    // The wake-up pause and one reply's overall limit (its two seconds from
    // the command plus the longest reply's line time) come to about three
    // seconds: the failure comes at all, within ten times that.
    EXPECT_LT(end.atMs - start.atMs, 30000);
    expectPromptEnd(r);
}

TEST_F(RealRun, ExitDuringANoisyScanEndsTheProcessAtOnce) {
    startMeter({"silent", "noise:50:3"});
    const ProgramRun r = runProgram("exit-during-scan");
    expectPromptEnd(r);
    EXPECT_FALSE(heardLines(meterLog().substr(0, logAtExit(r))).empty())
        << "Exit came before the scan";
}

// Quit on the meter-type window while the probe word is in the meter: the
// run ends as Exit ends it, so the stored word goes back before the port
// closes and the meter's memory holds it again.
TEST_F(RealRun, QuitDuringGetSetupPutsTheConfigurationWordBack) {
    endWhileTheProbeIsInTheMeter("quit-during-get-setup");
}

// Exit between two blocks of File to Meter, answered "stop after the
// transfer": every block goes in, the meter's memory equals the file, and
// then the program ends by itself with code 0.
TEST_F(RealRun, ExitDuringFileToMeterFinishesTheTransferFirst) {
    const fs::path nv = dir / "meter.nv";
    startMeter({}, {"--address", "1", "--nv-file", nv.string()});
    const fs::path file = dir / "image.nvm";
    {
        std::ofstream out(file, std::ios::binary);
        const unsigned highest[] = {0x1F, 0x3F, 0x5F, 0x7F, 0xA0};
        for (unsigned b = 0; b < 5; ++b) {
            const unsigned count = b == 4 ? 33 : 32;
            for (unsigned i = 0; i < count; ++i) {
                char w[5];
                std::snprintf(w, sizeof w, "%04X", 0xA000 + highest[b] - i);
                out << w;
            }
            out << "\r\n";
        }
    }
    const ProgramRun r = runProgram("exit-during-file-to-meter:" + file.string());
    SCOPED_TRACE(r.output);
    ASSERT_TRUE(r.events.count("EXIT")) << meterLog();
    ASSERT_TRUE(r.events.count("ANSWERED")) << "the question was not asked";
    // Exit came between two blocks: one was in the meter, not yet all five.
    const std::string log = meterLog();
    int blocksAtExit = 0;
    for (const std::string& line : heardLines(log.substr(0, logAtExit(r))))
        blocksAtExit += line.rfind("*1W", 0) == 0;
    EXPECT_GE(blocksAtExit, 1) << log;
    EXPECT_LT(blocksAtExit, 5) << log;
    EXPECT_TRUE(r.events.count("TRANSFER_ENDED"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.events.count("ENDED"));
    stopMeter();
    const std::vector<unsigned> words = memoryWords(nv);
    ASSERT_EQ(words.size(), 256u) << meterLog();
    for (unsigned loc = 0; loc <= 0xA0; ++loc) {
        if (loc >= 0x3B && loc <= 0x3F) continue; // block 2 leaves these out
        if (loc == 0x6D) continue;                // the meter keeps its version and family
        EXPECT_EQ(words[loc], 0xA000 + loc) << "location " << loc;
    }
}

// The adapter vanishes every 7 s (Get Setup comes first) and comes back half
// a second later while the List runs and records: each time, the List says
// it is reconnecting, in its caption and nowhere else, and goes on when the
// meter is back; the recording goes on in the same file with the gap marked.
TEST_F(RealRun, TheListCarriesOnEachTimeTheAdapterComesBack) {
    startMeter({"vanish-every:7:0.5"});
    const fs::path csv = dir / "run.csv";
    const ProgramRun r = runProgram("list-across-vanishing:" + csv.string());
    SCOPED_TRACE(r.output);
    ASSERT_TRUE(r.events.count("LIST")) << meterLog();
    expectPromptEnd(r);
    EXPECT_EQ(r.output.find("\nBOX "), std::string::npos) << "no box, the caption says it";

    // The captions in turn: each loss counts its attempts from 1 and ends
    // with the List's own caption again.
    std::vector<std::string> captions;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("CAPTION ", 0) != 0) continue;
        std::istringstream in(line);
        std::string name, at, cpu;
        in >> name >> at >> cpu;
        std::getline(in, line);
        captions.push_back(line.substr(1));
    }
    const std::string own = "LIST READINGS";
    const std::string lost = own + " - Link lost: reconnecting (attempt ";
    int losses = 0, attempt = 0;
    for (const std::string& c : captions) {
        if (c == own) {
            attempt = 0;
            continue;
        }
        ASSERT_EQ(c.substr(0, lost.size()), lost) << c;
        const int n = std::stoi(c.substr(lost.size()));
        EXPECT_EQ(n, attempt + 1) << c;
        attempt = n;
        losses += n == 1;
    }
    EXPECT_GE(losses, 2);

    // Readings, the gap marked, readings again, each time.
    std::ifstream in(csv, std::ios::binary);
    std::vector<std::string> kinds;
    for (std::string row; std::getline(in, row);) {
        if (row.rfind("Time,", 0) == 0) continue;
        if (!row.empty() && row.back() == '\r') row.pop_back();
        const std::string status = row.substr(row.rfind(',') + 1);
        const std::string kind = status.empty() ? "reading" : status;
        if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    }
    ASSERT_GE(kinds.size(), 7u) << "rows of kinds: " << kinds.size();
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(kinds[i], (i % 3 == 0 ? "reading" : i % 3 == 1 ? "link lost" : "link back")) << i;
}

} // namespace
