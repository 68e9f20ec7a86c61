// fleet_bench: meterctl fleet backup over 1, 4, 8 and 16 meters, each a
// metersim on a port of its own, against the time one meter takes alone.
// The ports run side by side, so the whole run should take about as long
// as one meter (goal: at most 1.2 times one meter's time up to 16 ports);
// meterctl's CPU time shows what the threads cost. Figures only, never
// judged.
//
//     fleet_bench [--block-pause MS] [--rounds N]
//
// --block-pause: the pause after each memory-image block (default 4000, as
// the meter needs it; a metersim keeps up with less).

#include "Spawn.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double monoSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Standard output and error of the programs it starts go nowhere.
pid_t spawn(const std::vector<std::string>& args) {
    static const int null = ::open("/dev/null", O_WRONLY);
    return bench::spawn(args, null, null);
}

// `count` metersims on Com 2 onwards of a fresh folder, and the inventory
// naming them, for as long as the object lives.
struct Plant {
    fs::path dir;
    std::vector<pid_t> sims;

    explicit Plant(int count) {
        char name[] = "/tmp/fleet_bench.XXXXXX";
        dir = mkdtemp(name);
        fs::create_directory(dir / "saved");
        std::ofstream inventory(dir / "plant.yaml");
        inventory << "defaults:\n  baud: 9600\nmeters:\n";
        for (int i = 0; i < count; ++i) {
            const std::string port = std::to_string(2 + i);
            sims.push_back(
                spawn({METERSIM_PATH, "--dir", dir.string(), "--port", port, "--address", "1"}));
            inventory << "  - name: meter-" << i + 1 << "\n    port: " << port << "\n";
            for (int k = 0; k < 1000 && !fs::is_symlink(dir / "ports" / ("COM" + port)); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Plant() {
        for (const pid_t pid : sims) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        fs::remove_all(dir);
    }
};

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    int code = -1;
};

Figures backupAll(const Plant& plant, const std::string& blockPause) {
    const double start = monoSeconds();
    const pid_t pid = spawn({METERCTL_PATH, "fleet", "backup", (plant.dir / "saved").string(),
                             (plant.dir / "plant.yaml").string(), "--ports",
                             (plant.dir / "ports").string(), "--block-pause", blockPause});
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    Figures f;
    f.seconds = monoSeconds() - start;
    f.cpuSeconds = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    f.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    std::string blockPause = "4000";
    int rounds = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--block-pause")
            blockPause = argv[i + 1];
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    std::printf("meterctl fleet backup, one metersim a port at 9600 baud, block pause %s ms, "
                "%d round(s)\n",
                blockPause.c_str(), rounds);
    std::printf("%-7s %-12s %-14s %-14s %s\n", "meters", "whole run s", "x one meter",
                "meterctl CPU s", "exit");
    double one = 0;
    for (const int count : {1, 4, 8, 16}) {
        const Plant plant(count);
        Figures best;
        for (int r = 0; r < rounds; ++r) {
            const Figures f = backupAll(plant, blockPause);
            if (r == 0 || f.seconds < best.seconds) best = f;
        }
        if (count == 1) one = best.seconds;
        std::printf("%-7d %-12.2f %-14.2f %-14.3f %d\n", count, best.seconds,
                    one > 0 ? best.seconds / one : 0.0, best.cpuSeconds, best.code);
        std::fflush(stdout);
    }
    return 0;
}
