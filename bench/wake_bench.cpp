// wake_bench: what it costs a thread to be woken by a terminal's data,
// against being woken by a timer and then reading the same data.
//
// A child process writes 8 bytes every 4 ms into a pseudo-terminal (the
// blocks of a USB serial adapter at 19200 baud); this process reads them,
// in turns, in the two ways and prints the CPU a wake-up costs for each:
//   terminal: poll() on the terminal, then read() (any program that waits
//             for its port's data);
//   timer:    sleep until 4 ms after the last look, then read() what waits
//             without waiting (the port's looks after an adapter's blocks).
// Both read the same bytes as often. On a machine whose kernel makes being
// woken by a terminal dear for a while, the first figure swells in those
// stretches and the second does not.
//
//     build-release/bench/wake_bench [--seconds N] [--rounds N]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr long kPeriodNs = 4'000'000;

void addNs(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1'000'000'000) {
        t.tv_nsec -= 1'000'000'000;
        ++t.tv_sec;
    }
}

double threadCpuS() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double monotonicS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

[[noreturn]] void writeBlocks(int master) {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        addNs(next, kPeriodNs);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        if (write(master, "+0012.3\r", 8) < 0) _exit(0);
    }
}

struct Figures {
    long wakes = 0;
    long bytes = 0;
    double cpuS = 0;
};

// Reads the terminal for `seconds`, woken by it (`byTimer` false) or by a
// timer every 4 ms.
Figures measure(int terminal, bool byTimer, double seconds) {
    char buf[4096];
    while (read(terminal, buf, sizeof buf) > 0) {
    }
    Figures f;
    const double cpu0 = threadCpuS();
    const double end = monotonicS() + seconds;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (monotonicS() < end) {
        if (byTimer) {
            addNs(next, kPeriodNs);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        } else {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
        }
        const ssize_t n = read(terminal, buf, sizeof buf);
        if (n > 0) {
            ++f.wakes;
            f.bytes += n;
        }
    }
    f.cpuS = threadCpuS() - cpu0;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    int master = -1, terminal = -1;
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(terminal, TCSANOW, &raw);
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    const pid_t writer = fork();
    if (writer == 0) {
        close(terminal);
        writeBlocks(master);
    }
    std::printf("8 bytes every 4 ms through a pseudo-terminal, %.0f s a way, in turns\n", seconds);
    for (int r = 1; r <= rounds; ++r) {
        for (bool byTimer : {false, true}) {
            const Figures f = measure(terminal, byTimer, seconds);
            std::printf(
                "round %d, woken by the %-8s: %4.0f wake-ups/s, %5.0f bytes/s, CPU %6.3f %% "
                "of a core, %6.1f us a wake-up\n",
                r, byTimer ? "timer" : "terminal", double(f.wakes) / seconds,
                double(f.bytes) / seconds, 100.0 * f.cpuS / seconds,
                f.wakes ? 1e6 * f.cpuS / double(f.wakes) : 0.0);
            std::fflush(stdout);
        }
    }
    kill(writer, SIGTERM);
    waitpid(writer, nullptr, 0);
    return 0;
}
