// realrun_bench: how soon and how cheaply the real program ends when the
// operator ends it from inside a wait, and what a failing Establish on a
// noisy line costs; then how many readings a two-second meterctl capture
// brings. The scripted program (the real-time tests' meterutil_scripted)
// and meterctl run against metersim at 9600 baud, each scenario --rounds
// times; the figures are printed, never judged.
//
//     realrun_bench [--rounds N]
//
// Goals: the process ends within a second of Exit, using well under half
// a second of CPU on the way; Establish on a noisy line waits (its CPU a
// small share of its time); a two-second capture of a meter sending every
// 100 ms brings about 20 readings.

#include "Spawn.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
using bench::spawn;

namespace {

long long monoMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Event {
    long long atMs = -1;
    long long cpuMs = -1;
};

struct Run {
    long long endMs = 0;
    long long cpuMs = 0;
    std::map<std::string, Event> events;
    std::string err;
};

// Runs `args` to its end; its standard output (report lines) and error
// are read back.
Run runToEnd(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::exit(1);
    const pid_t pid = spawn(args, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    Run r;
    while ((n = read(err[0], buf, sizeof buf)) > 0)
        r.err.append(buf, static_cast<size_t>(n));
    close(out[0]);
    close(err[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    r.endMs = monoMs();
    r.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000LL +
              (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string name;
        Event e;
        in >> name >> e.atMs >> e.cpuMs;
        r.events[name] = e;
    }
    return r;
}

// A metersim on COM2 of a fresh folder, for as long as the object lives.
struct Meter {
    fs::path dir;
    pid_t pid = -1;
    Meter(const std::vector<std::string>& more) {
        char name[] = "/tmp/realrun_bench.XXXXXX";
        dir = mkdtemp(name);
        std::ofstream(dir / "Settings.SSS") << "15021\r\n";
        std::vector<std::string> args = {METERSIM_PATH,
                                         "--dir",
                                         dir.string(),
                                         "--port",
                                         "2",
                                         "--log",
                                         (dir / "metersim.log").string()};
        args.insert(args.end(), more.begin(), more.end());
        pid = spawn(args, -1, -1);
        for (int i = 0; i < 1000 && !fs::is_symlink(dir / "ports" / "COM2"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Meter() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        fs::remove_all(dir);
    }
};

struct Spread {
    std::vector<long long> values;
    void add(long long v) { values.push_back(v); }
    std::string text() const {
        if (values.empty()) return "none";
        long long lo = values[0], hi = values[0], sum = 0;
        for (long long v : values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
        char buf[80];
        std::snprintf(buf, sizeof buf, "mean %lld, %lld to %lld", sum / (long long)values.size(),
                      lo, hi);
        return buf;
    }
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    struct Scenario {
        const char* name;
        std::vector<std::string> meter;
        bool failingEstablish = false; // its Establish fails: that is a figure too
    };
    const std::vector<Scenario> scenarios = {
        {"exit-during-get-setup", {"--baud", "9600"}},
        {"close-during-table-read", {"--baud", "9600"}},
        {"exit-during-scan", {"--baud", "9600", "--fault", "silent", "--fault", "noise:50:3"}},
        {"establish-then-exit",
         {"--baud", "9600", "--fault", "silent", "--fault", "noise:50:3"},
         true},
    };
    std::printf("the real program against metersim at 9600 baud, %d rounds each\n", rounds);
    for (const Scenario& sc : scenarios) {
        Spread wall, cpu, establishWall, establishCpu;
        for (int round = 0; round < rounds; ++round) {
            Meter meter(sc.meter);
            const Run r = runToEnd({SCRIPTED_PATH, sc.name, meter.dir.string(),
                                    (meter.dir / "metersim.log").string()});
            if (!r.events.count("EXIT") || !r.events.count("ENDED")) {
                std::printf("  %s: did not end through Exit\n", sc.name);
                continue;
            }
            wall.add(r.endMs - r.events.at("EXIT").atMs);
            cpu.add(r.cpuMs - r.events.at("EXIT").cpuMs);
            if (sc.failingEstablish && r.events.count("ESTABLISH_ENDED")) {
                const Event& a = r.events.at("ESTABLISH");
                const Event& b = r.events.at("ESTABLISH_ENDED");
                establishWall.add(b.atMs - a.atMs);
                establishCpu.add(b.cpuMs - a.cpuMs);
            }
        }
        std::printf("%-24s Exit to the end: %s ms wall (goal: under 1000), %s ms CPU "
                    "(goal: under 400)\n",
                    sc.name, wall.text().c_str(), cpu.text().c_str());
        if (!establishWall.values.empty())
            std::printf("%-24s failing Establish on the noisy line: %s ms wall, %s ms CPU "
                        "(goal: under a quarter of the wall time)\n",
                        "", establishWall.text().c_str(), establishCpu.text().c_str());
    }

    Spread readings;
    for (int round = 0; round < rounds; ++round) {
        Meter meter({"--address", "1", "--signal", "ramp:50:10:20"});
        const Run r = runToEnd({METERCTL_PATH, "capture", "--seconds", "2", "--ports",
                                (meter.dir / "ports").string()});
        const size_t at = r.err.find(" readings captured");
        if (at == std::string::npos) continue;
        const size_t from = r.err.find_last_not_of("0123456789", at - 1);
        readings.add(std::atoll(r.err.substr(from == std::string::npos ? 0 : from + 1).c_str()));
    }
    std::printf("meterctl capture --seconds 2, a reading every 100 ms: %s readings "
                "(goal: about 20)\n",
                readings.text().c_str());
    return 0;
}
