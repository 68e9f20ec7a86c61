// metersim: one or more simulated meters on a pseudo-terminal, linked as
// ports/COMn so the meter utility (or any serial program) can talk to them
// through its ordinary serial layer.

#include "Bus.h"
#include "Meter.h"
#include "MeterConfig.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kHelp = R"(metersim - a simulated meter on a serial port

Usage: metersim [options] [--meter [meter options]]...

Opens a pseudo-terminal and links it as DIR/ports/COMn, where the meter
utility looks for its ports first: choose port n in the program and it talks
to the simulated meter(s). Runs until Ctrl-C (SIGINT) or SIGTERM, then
removes the link.

The meter reads the rate the program set on the port and hears nothing at
any other rate (wrong baud rate: silence). It answers the commands of the
meter protocol: the wake-up line, A0/A1 continuous output, B1 latest
reading, B2 peak (B4 on counters), C0-C4 resets, J132 address byte, X reads
of the non-volatile memory, G/R reads of the RAM, W writes, T TEDS writes,
H/K/L remote display values, and the masked remote display (mode C).

Where and how:
  --dir DIR         make the link in DIR/ports (default: the folder that holds
                    this program; give the meter utility's folder here)
  --port N          port number of the link, COMn (default 2, as in the
                    default settings line 15021)
  --bus MODE        rs232 (default), rs485 (four wires), rs485-half (two
                    wires: the program hears its own transmission back)
  --log FILE        write the log to FILE instead of standard output
  --help            show this text

Meter options apply to the meter being described; --meter starts the
description of another meter on the same bus (each answers only its own
address character and "0"):
  --family N        reported family code: 1 DPM (default), 2 weight meter,
                    3 counter, 5-7 their transmitters, 8, 0, 4 and 9 up
  --version HEX     firmware version byte (default 40, counters 50); DPMs
                    below 26 and counters below 44 leave out the carriage
                    return at the end of their replies
  --address N       address 0-31 (default 0)
  --baud N          300, 600, 1200, 2400, 4800, 9600 (default) or 19200
  --board N         input board class 1-3 (DPM) or 1-2 (weight meter)
  --no-vf           a counter without the VF custom-curve memory
  --mode HEX        remote display mode 0-F (first digit of RAM 34)
  --signal KIND[:VALUE[:AMPLITUDE[:PERIOD]]]
                    what the meter measures: steady (default), ramp, sine or
                    noise around VALUE (default 12.3), swinging AMPLITUDE
                    either side, PERIOD seconds (default 10)
  --decimals N      digits after the point in readings (default 1, counters 0)
  --width N         characters of a reading with its sign (default 8)
  --end STOP[:START]
                    custom end characters for continuous output, as hex codes
                    (MTYPE bit 5 set, TSTOP and TSTART stored); e.g. --end 03:0A
                    ends each reading with ETX and starts it with LF. Note
                    that the meter then reports its family code with bit 5
                    set (20 hex added), as its MTYPE byte holds both.
  --period MS       a reading every MS milliseconds in continuous output
                    (default 100; never faster than the line allows)
  --turnaround MS   time from a command's carriage return to the reply
                    (default 20)
  --seed N          varies the noise and the calibration values
  --nv-file FILE    keep the non-volatile memory in FILE between runs: read
                    at start when it exists, written after every W command and
                    at the end (the family, version, address and baud given
                    here stay the meter's own)
  --fault NAME      show a fault (may be repeated):
                      silent          no replies and no output at all
                      no-cr           replies without their carriage return
                      echo            questions answered with the command itself
                      garbage         replies replaced by junk bytes (NUL and
                                      bytes of 128 and above among them)
                      slow[:N[:MS]]   replies in pieces of N bytes (default 2)
                                      with MS ms between them (default 1500)
                      baud-mismatch   the meter runs at another rate than --baud
                      drop[:N]        leaves the bus after N commands (default 3)
                      drop-at:S       leaves the bus S seconds after the start

The log shows, with a timestamp, every line the program sent (<- ...) and
every reply (-> ...); control characters appear as <CR>, <LF>, <NUL> or <xx>.

Examples:
  metersim --dir /opt/meter
  metersim --family 3 --address 12 --baud 4800 --signal sine:500:100:5
  metersim --bus rs485-half --address 1 --meter --family 2 --address 2
  metersim --fault slow:3:1800 --log /tmp/meter.log
)";

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

struct MeterSpec {
    sim::MeterConfig cfg;
    std::string nvFile;
};

struct Options {
    std::string dir;
    int port = 2;
    sim::BusMode bus = sim::BusMode::Rs232;
    std::string logFile;
    std::vector<MeterSpec> meters{MeterSpec{}};
};

[[noreturn]] void usageError(const std::string& why) {
    std::fprintf(stderr, "metersim: %s\nTry metersim --help.\n", why.c_str());
    std::exit(2);
}

long number(const std::string& text, const std::string& option, int base = 10) {
    if (text.empty()) usageError(option + " needs a value");
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0') usageError(option + ": \"" + text + "\" is not a number");
    return v;
}

double real(const std::string& text, const std::string& option) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') usageError(option + ": \"" + text + "\" is not a number");
    return v;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.emplace_back();
    return parts;
}

void parseFault(sim::Faults& f, const std::string& text) {
    const auto p = split(text, ':');
    const std::string name = p.empty() ? "" : p[0];
    if (name == "silent")
        f.silent = true;
    else if (name == "no-cr")
        f.noCarriageReturn = true;
    else if (name == "echo")
        f.echo = true;
    else if (name == "garbage")
        f.garbage = true;
    else if (name == "baud-mismatch")
        f.baudMismatch = true;
    else if (name == "slow") {
        f.slowPieceChars = p.size() > 1 ? static_cast<int>(number(p[1], "--fault slow")) : 2;
        f.slowGapMs = p.size() > 2 ? static_cast<int>(number(p[2], "--fault slow")) : 1500;
        if (f.slowPieceChars < 1 || f.slowGapMs < 0)
            usageError("--fault slow: pieces of at least one byte");
    } else if (name == "drop") {
        f.dropAfterCommands = p.size() > 1 ? static_cast<int>(number(p[1], "--fault drop")) : 3;
        if (f.dropAfterCommands < 0) usageError("--fault drop: a count of 0 or more");
    } else if (name == "drop-at") {
        if (p.size() < 2) usageError("--fault drop-at needs seconds, e.g. drop-at:30");
        f.dropAtUs = static_cast<std::int64_t>(real(p[1], "--fault drop-at") * 1e6);
    } else {
        usageError("unknown fault \"" + text + "\"");
    }
}

void parseSignal(sim::Signal& s, const std::string& text) {
    const auto p = split(text, ':');
    const std::string kind = p.empty() ? "" : p[0];
    if (kind == "steady")
        s.kind = sim::Signal::Kind::Steady;
    else if (kind == "ramp")
        s.kind = sim::Signal::Kind::Ramp;
    else if (kind == "sine")
        s.kind = sim::Signal::Kind::Sine;
    else if (kind == "noise")
        s.kind = sim::Signal::Kind::Noise;
    else
        usageError("unknown signal \"" + kind + "\" (steady, ramp, sine or noise)");
    if (p.size() > 1) s.value = real(p[1], "--signal");
    if (p.size() > 2) s.amplitude = real(p[2], "--signal");
    if (p.size() > 3) s.periodS = real(p[3], "--signal");
    if (s.periodS <= 0) usageError("--signal: the period must be above 0");
}

Options parse(int argc, char** argv) {
    Options o;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc) usageError(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        MeterSpec& m = o.meters.back();
        sim::MeterConfig& c = m.cfg;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (a == "--dir")
            o.dir = value(i);
        else if (a == "--port") {
            o.port = static_cast<int>(number(value(i), a));
            if (o.port < 1) usageError("--port: a number from 1 up");
        } else if (a == "--bus") {
            const std::string b = value(i);
            if (b == "rs232")
                o.bus = sim::BusMode::Rs232;
            else if (b == "rs485")
                o.bus = sim::BusMode::Rs485Full;
            else if (b == "rs485-half")
                o.bus = sim::BusMode::Rs485Half;
            else
                usageError("--bus: rs232, rs485 or rs485-half");
        } else if (a == "--log")
            o.logFile = value(i);
        else if (a == "--meter")
            o.meters.emplace_back();
        else if (a == "--family") {
            c.family = static_cast<int>(number(value(i), a));
            if (c.family < 0 || c.family > 255) usageError("--family: 0-255");
        } else if (a == "--version") {
            c.version = static_cast<int>(number(value(i), a, 16));
            if (c.version < 0 || c.version > 255) usageError("--version: 00-FF (hex)");
        } else if (a == "--address") {
            c.address = static_cast<int>(number(value(i), a));
            if (c.address < 0 || c.address > 31) usageError("--address: 0-31");
        } else if (a == "--baud") {
            c.baud = static_cast<int>(number(value(i), a));
            const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200};
            if (std::find(std::begin(rates), std::end(rates), c.baud) == std::end(rates))
                usageError("--baud: 300, 600, 1200, 2400, 4800, 9600 or 19200");
        } else if (a == "--board") {
            c.boardClass = static_cast<int>(number(value(i), a));
            if (c.boardClass < 1 || c.boardClass > 3) usageError("--board: 1-3");
        } else if (a == "--no-vf")
            c.vfCurve = false;
        else if (a == "--mode") {
            c.displayMode = static_cast<int>(number(value(i), a, 16));
            if (c.displayMode < 0 || c.displayMode > 15) usageError("--mode: one hex digit 0-F");
        } else if (a == "--signal")
            parseSignal(c.signal, value(i));
        else if (a == "--decimals") {
            c.decimals = static_cast<int>(number(value(i), a));
            if (c.decimals < 0 || c.decimals > 6) usageError("--decimals: 0-6");
        } else if (a == "--width") {
            c.width = static_cast<int>(number(value(i), a));
            if (c.width < 2 || c.width > 20) usageError("--width: 2-20");
        } else if (a == "--end") {
            const auto p = split(value(i), ':');
            c.customEndChars = true;
            c.tstop = static_cast<std::uint8_t>(number(p.empty() ? "" : p[0], a, 16) & 0xFF);
            c.tstart = p.size() > 1 ? static_cast<std::uint8_t>(number(p[1], a, 16) & 0xFF) : 0;
        } else if (a == "--period") {
            c.outputPeriodMs = static_cast<int>(number(value(i), a));
            if (c.outputPeriodMs < 1) usageError("--period: 1 ms or more");
        } else if (a == "--turnaround") {
            c.turnaroundMs = static_cast<int>(number(value(i), a));
            if (c.turnaroundMs < 0) usageError("--turnaround: 0 ms or more");
        } else if (a == "--seed")
            c.seed = static_cast<std::uint32_t>(number(value(i), a));
        else if (a == "--nv-file")
            m.nvFile = value(i);
        else if (a == "--fault")
            parseFault(c.faults, value(i));
        else
            usageError("unknown option \"" + a + "\"");
    }
    return o;
}

// ---------------------------------------------------------------- the log

FILE* logOut = stdout;

std::string stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else if (c == 0)
            out += "<NUL>";
        else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

void logLine(const std::string& text) {
    std::fprintf(logOut, "%s %s\n", stamp().c_str(), text.c_str());
    std::fflush(logOut);
}

// ---------------------------------------------------------------- stored memory

bool loadNvFile(const std::string& path, sim::NvMemory& words, std::string& why) {
    std::ifstream in(path);
    if (!in) return false;
    std::string token;
    size_t n = 0;
    while (in >> token) {
        if (token[0] == '#') {
            std::getline(in, token);
            continue;
        }
        char* end = nullptr;
        const unsigned long v = std::strtoul(token.c_str(), &end, 16);
        if (token.size() != 4 || *end != '\0' || v > 0xFFFF) {
            why = "\"" + token + "\" is not a word of four hex digits";
            return false;
        }
        if (n >= words.size()) {
            why = "more than 256 words";
            return false;
        }
        words[n++] = static_cast<std::uint16_t>(v);
    }
    if (n != words.size()) {
        why = "it holds " + std::to_string(n) + " words, not 256";
        return false;
    }
    return true;
}

void saveNvFile(const std::string& path, const sim::NvMemory& words) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "# metersim non-volatile memory: words 00-FF, 16 a line\n";
        char buf[8];
        for (size_t i = 0; i < words.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%04X", words[i]);
            out << buf << ((i % 16 == 15) ? "\n" : " ");
        }
        if (!out) {
            logLine("cannot write " + tmp + ": the memory is not saved");
            return;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        logLine("cannot replace " + path + ": " + std::strerror(errno));
}

// ---------------------------------------------------------------- the line

int baudOf(speed_t s) {
    switch (s) {
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

// The rate the program set on its end of the pseudo-terminal.
int programBaud(int master) {
    termios t{};
    if (tcgetattr(master, &t) != 0) return 0;
    return baudOf(cfgetospeed(&t));
}

std::int64_t monoUs() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

std::string familyName(int family) {
    switch (family) {
    case 1:
        return "DPM";
    case 2:
        return "weight meter";
    case 3:
        return "counter";
    case 5:
        return "DPM transmitter";
    case 6:
        return "weight meter transmitter";
    case 7:
        return "counter transmitter";
    default:
        return "family code " + std::to_string(family);
    }
}

std::string programFolder(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    return self.parent_path().string();
}

} // namespace

int main(int argc, char** argv) {
    Options opt = parse(argc, argv);

    if (!opt.logFile.empty()) {
        logOut = std::fopen(opt.logFile.c_str(), "a");
        if (!logOut) {
            std::fprintf(stderr, "metersim: cannot open the log %s: %s\n", opt.logFile.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    sim::Bus bus(opt.bus);
    std::vector<sim::Meter*> meters;
    // A meter whose stored memory was written: save it once the write is done.
    std::vector<char> written(opt.meters.size(), 0);
    for (size_t i = 0; i < opt.meters.size(); ++i) {
        auto& meterDesc = opt.meters[i];
        sim::Meter& m = bus.addMeter(meterDesc.cfg);
        meters.push_back(&m);
        if (!meterDesc.nvFile.empty()) {
            sim::NvMemory words{};
            std::string why;
            if (loadNvFile(meterDesc.nvFile, words, why)) {
                m.loadNv(words);
            } else if (!why.empty()) {
                std::fprintf(stderr, "metersim: the memory file %s cannot be used: %s\n",
                             meterDesc.nvFile.c_str(), why.c_str());
                return 1;
            }
        }
        const std::string who = "meter " + std::to_string(i + 1);
        char* dirty = &written[i];
        m.onEvent = [who, dirty](std::int64_t, const std::string& kind, const std::string& text) {
            if (kind == "reply")
                logLine(who + " -> " + visible(text));
            else if (kind == "ignored" || kind == "gone")
                logLine(who + ": " + text);
            else if (kind == "command" && text.size() > 2 && text[2] == 'W')
                *dirty = 1;
        };
    }

    int master = -1, slave = -1;
    char slaveName[256] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "metersim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // A fresh pseudo-terminal echoes and turns CR into LF: make it a plain
    // byte pipe. The slave stays open for the whole run, so reads on the
    // master keep working while the program has its port closed.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    const fs::path folder = fs::path(opt.dir.empty() ? programFolder(argv[0]) : opt.dir) / "ports";
    const fs::path link = folder / ("COM" + std::to_string(opt.port));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "metersim: cannot make %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    if (fs::is_symlink(fs::symlink_status(link, ec)))
        fs::remove(link, ec); // left by an earlier run
    if (fs::exists(fs::symlink_status(link, ec))) {
        std::fprintf(stderr, "metersim: %s exists and is not a link; not replacing it\n",
                     link.c_str());
        return 1;
    }
    fs::create_symlink(slaveName, link, ec);
    if (ec) {
        std::fprintf(stderr, "metersim: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
        return 1;
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const char* busName = opt.bus == sim::BusMode::Rs232       ? "RS-232"
                          : opt.bus == sim::BusMode::Rs485Full ? "RS-485 full duplex"
                                                               : "RS-485 half duplex";
    logLine(std::string("metersim: ") + slaveName + " linked as " + link.string() + ", " + busName);
    for (size_t i = 0; i < meters.size(); ++i) {
        const sim::Meter& m = *meters[i];
        char buf[200];
        std::snprintf(buf, sizeof buf, "meter %zu: %s, version %02X, address %d (\"%c\"), %d baud",
                      i + 1, familyName(m.family()).c_str(), m.version(), m.address(),
                      m.addressChar(), m.baud());
        logLine(buf);
    }

    std::string pendingLogged;
    std::int64_t lastHeardUs = 0;
    while (!stopRequested) {
        const std::int64_t now = monoUs();
        const int baud = programBaud(master);
        if (baud != 0) bus.setHostBaud(baud);

        const std::string out = bus.toHost(now);
        if (!out.empty()) {
            // The other side may be closed (no program): the bytes are lost,
            // as on a cable with nobody listening.
            if (write(master, out.data(), out.size()) < 0 && errno != EAGAIN && errno != EIO)
                logLine(std::string("write: ") + std::strerror(errno));
        }

        std::int64_t waitUs = 200'000; // look at the stop flag now and then
        if (auto next = bus.nextToHostUs(now))
            waitUs = std::clamp<std::int64_t>(*next - now, 0, waitUs);
        pollfd p{master, POLLIN, 0};
        const timespec ts{static_cast<time_t>(waitUs / 1'000'000),
                          static_cast<long>((waitUs % 1'000'000) * 1000)};
        const int r = ppoll(&p, 1, &ts, nullptr);
        if (r < 0 && errno != EINTR) {
            logLine(std::string("poll: ") + std::strerror(errno));
            break;
        }
        if (r > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                const int rate = programBaud(master);
                lastHeardUs = monoUs();
                bus.fromHost(std::string(buf, static_cast<size_t>(n)), lastHeardUs, rate);
            }
        } else if (r > 0 && (p.revents & (POLLHUP | POLLERR))) {
            usleep(10'000); // nobody on the other end right now
        }

        for (size_t i = 0; i < meters.size(); ++i) {
            if (written[i] && !opt.meters[i].nvFile.empty())
                saveNvFile(opt.meters[i].nvFile, meters[i]->nv);
            written[i] = 0;
        }

        for (const auto& l : bus.commands())
            logLine("<- " + visible(l.text) + (l.terminated ? "" : " (no CR)"));
        bus.forgetCommands();
        // Text sent without a carriage return shows once the sender pauses.
        if (!bus.pendingLine().empty() && monoUs() - lastHeardUs > 100'000 &&
            bus.pendingLine() != pendingLogged) {
            pendingLogged = bus.pendingLine();
            logLine("<- " + visible(pendingLogged) + " (no CR yet)");
        }
        if (bus.pendingLine().empty()) pendingLogged.clear();
    }

    for (size_t i = 0; i < meters.size(); ++i)
        if (!opt.meters[i].nvFile.empty()) saveNvFile(opt.meters[i].nvFile, meters[i]->nv);
    // Remove the link only if it is still ours.
    if (fs::is_symlink(fs::symlink_status(link, ec)) &&
        fs::read_symlink(link, ec) == fs::path(slaveName))
        fs::remove(link, ec);
    close(master);
    close(slave);
    logLine("metersim: stopped, " + link.string() + " removed");
    if (logOut != stdout) std::fclose(logOut);
    return 0;
}
