/*
 * Simulates a meter on a serial bus, which hears command bytes, answers them and can send readings
 * unprompted as bytes with timestamps. hear() gathers bytes into lines that start with '*' and end
 * with a carriage return, and execute() acts on them against the nv words, ram bytes and teds
 * words. Replies and continuous readings go through queue() into out_, and line noise goes into
 * noiseOut_. A driver asks nextOwnOutputUs() for the next unprompted output, calls generateNext()
 * to produce it, and drains both queues in time order with takeTimedUpTo(). txFreeUs_ is the time
 * the transmitter is next free, so replies and readings never overlap, while noise ignores it.
 */
#include "Meter.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Cap of ten seconds on how far back idleUntil lets the noise schedule lag behind the current
// time.
constexpr std::int64_t kNoiseBacklogUs = 10'000'000;

const char* kHex = "0123456789ABCDEF";

// Two uppercase hex digits of the low byte, higher bits ignored: 0x13A gives "3A".
std::string hex2(unsigned v) {
    return {kHex[(v >> 4) & 15], kHex[v & 15]};
}
// Low 16 bits as four digits, high byte first: 0x1234 gives "1234".
std::string hex4(unsigned v) {
    return hex2(v >> 8) + hex2(v);
}

// Returns -1 for anything not hex, and callers treat that as a refusal.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The count character of a memory command: 0-9, then A-Z for 10-35.
int countOf(char c) {
    // Lowercase letters give -1, so "a" is not a count.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// Reads cmd[2] and cmd[3] as one hex byte, so callers first make sure the command has at least
// four characters: "G37F" gives 0x7F.
int highestOf(const std::string& cmd) {
    const int h = hexDigit(cmd[2]), l = hexDigit(cmd[3]);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

// A stateless hash of seed and slot, so each slot gets the same value whatever order it is asked
// in.
std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

} // namespace

// Ten bit-times per byte, giving the time at which byte `index` has been fully sent. At 9600 baud,
// byte 0 ends after 10,000,000/9600 = 1041 us. A baud that is zero or negative counts as 9600.
std::int64_t byteOffsetUs(std::int64_t index, int baud) {
    if (baud <= 0) baud = 9600;
    return (index + 1) * 10'000'000 / baud;
}

// keys_ is computed from layout_, so layout_ has to be declared earlier in the class. With no
// decimals configured, Counter layouts get 0 and the others get 1.
Meter::Meter(const MeterConfig& cfg)
    : signal(cfg.signal), faults(cfg.faults), cfg_(cfg), layout_(layoutFor(cfg.family)),
      keys_(keyPlaces(layout_)), baud_(cfg.baud),
      decimals_(cfg.decimals >= 0 ? cfg.decimals : (layout_ == Layout::Counter ? 0 : 1)),
      rng_(cfg.seed * 747796405u + 2891336453u) {
    // nv is built first because initialRam reads it.
    nv = initialNv(cfg);
    ram = initialRam(cfg, nv);
    teds.fill(0xFFFF);
}

int Meter::address() const {
    // Only the low five bits count, so the address is always 0-31.
    return ram[keys_.ramSerial] & 31;
}

char Meter::addressChar() const {
    // 0-9 become digits and 10-31 become letters: 12 gives 'C'.
    const int n = address();
    return static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10);
}

int Meter::lineBaud() const {
    // The baudMismatch fault halves rates of 19200 and above and doubles lower ones: 9600 becomes
    // 19200, and 38400 becomes 19200.
    if (!faults.baudMismatch) return baud_;
    return baud_ >= 19200 ? baud_ / 2 : baud_ * 2;
}

void Meter::setDisplayMode(int mode) {
    // The mode goes into the high nibble of both the lockout2 NV byte and the RAM mode byte, and
    // the low nibbles are kept. Mode 0x0C with byte 0x35 gives 0xC5.
    const std::uint8_t b =
        static_cast<std::uint8_t>((nvByte(nv, keys_.lockout2) & 0x0F) | ((mode & 15) << 4));
    setNvByte(nv, keys_.lockout2, b);
    ram[keys_.ramMode] =
        static_cast<std::uint8_t>((ram[keys_.ramMode] & 0x0F) | ((mode & 15) << 4));
}

void Meter::setEndChars(bool custom, std::uint8_t tstop, std::uint8_t tstart) {
    // The high byte is the stop character and the low byte the start character. Bit 0x20 of word
    // 0x6D turns custom framing on, and applyWrite makes the RAM working copies of word 0x6C
    // follow.
    nv[0x6C] = static_cast<std::uint16_t>((tstop << 8) | tstart);
    nv[0x6D] = static_cast<std::uint16_t>(custom ? (nv[0x6D] | 0x20) : (nv[0x6D] & ~0x20));
    applyWrite(0x6C);
}

std::string Meter::readingFrame(const std::string& text) const {
    const bool custom = (nv[0x6D] & 0x20) != 0;
    const char tstop = static_cast<char>(nv[0x6C] >> 8);
    const char tstart = static_cast<char>(nv[0x6C] & 0xFF);
    // Plain carriage return unless custom framing is on with a character set. A zero character is
    // left out, so tstart '<' with tstop 0 gives "<text".
    if (!custom || (tstop == 0 && tstart == 0)) return text + '\r';
    std::string frame;
    if (tstart != 0) frame += tstart;
    frame += text;
    if (tstop != 0) frame += tstop;
    return frame;
}

void Meter::event(std::int64_t atUs, const std::string& kind, const std::string& text) {
    // Does nothing when no listener is set.
    if (onEvent) onEvent(atUs, kind, text);
}

std::uint32_t Meter::random() {
    // Linear congruential step. Only the top 24 bits are returned, so results lie in 0 to 2^24-1.
    rng_ = rng_ * 1664525u + 1013904223u;
    return rng_ >> 8;
}

// ---------------------------------------------------------------- signal

double Meter::valueAt(std::int64_t atUs) {
    const double t = atUs / 1e6;
    // A period that is zero or negative counts as one second.
    const double period = signal.periodS > 0 ? signal.periodS : 1.0;
    switch (signal.kind) {
    case Signal::Kind::Steady:
        return signal.value;
    case Signal::Kind::Ramp: {
        const double phase = std::fmod(t, period) / period;
        // A sawtooth from value-amplitude up to value+amplitude over each period. With value 10,
        // amplitude 2, period 4 s and t = 1 s, the phase is 0.25 and the result is 8 + 1 = 9.
        return signal.value - signal.amplitude + 2 * signal.amplitude * phase;
    }
    case Signal::Kind::Sine:
        return signal.value + signal.amplitude * std::sin(2 * kPi * t / period);
    case Signal::Kind::Noise: {
        // One value per conversion, the same whenever it is asked for.
        const std::int64_t conv = std::max(1, cfg_.conversionMs) * 1000LL;
        const auto slot = static_cast<std::uint32_t>(atUs / conv);
        // u lies in [0,1), so the value stays within value±amplitude.
        const double u = mix(cfg_.seed, slot) / 4294967296.0;
        return signal.value + signal.amplitude * (2 * u - 1);
    }
    }
    // Reached only for a kind outside the cases above.
    return signal.value;
}

void Meter::samplePeak(std::int64_t atUs) {
    // The first call only seeds the peak with the current value.
    if (!peakValid_) {
        peak_ = valueAt(atUs);
        lastSampleUs_ = atUs;
        peakValid_ = true;
        return;
    }
    // A time that does not move forward leaves the peak unchanged.
    if (atUs <= lastSampleUs_) return;
    std::int64_t step = std::max(1, cfg_.conversionMs) * 1000LL;
    const std::int64_t span = atUs - lastSampleUs_;
    // This caps the work at about 20000 samples. With 1 ms conversions and a 100 s gap, the step
    // becomes 5000 us.
    if (span / step > 20000) step = span / 20000; // a long unwatched stretch: sample it coarsely
    for (std::int64_t t = lastSampleUs_ + step; t < atUs; t += step)
        peak_ = std::max(peak_, valueAt(t));
    peak_ = std::max(peak_, valueAt(atUs));
    lastSampleUs_ = atUs;
}

double Meter::peak(std::int64_t atUs) {
    samplePeak(atUs);
    return peak_;
}

std::string Meter::readingText(double value) const {
    const int d = decimals_;
    // The width includes the sign and the point. Width 7 with one decimal leaves 4 integer digits,
    // so -3.14 becomes "-0003.1".
    int intDigits = cfg_.width - 1 - (d > 0 ? d + 1 : 0);
    if (intDigits < 1) intDigits = 1;
    const double scale = std::pow(10.0, d);
    double scaled = std::round(std::fabs(value) * scale);
    // Unpadded readings are still held to what a whole number can carry.
    const double most = cfg_.width > 0 ? std::pow(10.0, intDigits + d) - 1 : 1e15;
    // Readings that overflow the width saturate, for example at +9999.9 in the case above.
    if (scaled > most) scaled = most;
    // The small addition keeps a quotient that lands just below a whole number from being
    // truncated down.
    const auto whole = static_cast<long long>(scaled / scale + 1e-9);
    const auto frac = static_cast<long long>(scaled - whole * scale + 0.5);
    // The minus sign appears only if the value is still nonzero after rounding, so -0.01 shows as
    // "+0000.0".
    std::string text(1, value < 0 && scaled > 0 ? '-' : '+');
    std::string w = std::to_string(whole);
    text += std::string(std::max<int>(0, intDigits - static_cast<int>(w.size())), '0') + w;
    if (d > 0) {
        std::string f = std::to_string(frac);
        text += '.' + std::string(std::max<int>(0, d - static_cast<int>(f.size())), '0') + f;
    }
    return text;
}

// ---------------------------------------------------------------- input

void Meter::hear(char byte, std::int64_t atUs, int lineBaud) {
    // The drop fault fires once, on the first byte heard at or after its time. From then on
    // everything is ignored.
    if (faults.dropAtUs >= 0 && atUs >= faults.dropAtUs && !gone_) {
        gone_ = true;
        contOn_ = false;
        event(atUs, "gone", "the meter has left the bus");
    }
    if (gone_) return;
    // A byte at the wrong rate abandons any line in progress. The event is reported once per
    // unbroken run of such bytes.
    if (lineBaud != this->lineBaud()) {
        // At another rate the bytes arrive as framing errors and junk.
        lineActive_ = false;
        line_.clear();
        if (!heardNoise_)
            event(atUs, "ignored",
                  "bytes at " + std::to_string(lineBaud) + " baud; the meter runs at " +
                      std::to_string(this->lineBaud()));
        heardNoise_ = true;
        return;
    }
    heardNoise_ = false;
    if (byte == '*') { // every asterisk starts the line afresh (the wake-up line has fifteen)
        lineActive_ = true;
        line_ = "*";
        return;
    }
    // Bytes outside a command line can only feed the masked remote display.
    if (!lineActive_) {
        rawByte(byte);
        return;
    }
    if (byte == '\r') {
        lineActive_ = false;
        execute(line_, atUs);
        line_.clear();
        return;
    }
    line_ += byte;
    // An overlong line is thrown away, and bytes then go to rawByte until the next '*'.
    if (line_.size() > 512) { // no command is this long: drop it
        lineActive_ = false;
        line_.clear();
    }
}

void Meter::rawByte(char byte) {
    // Only display mode 0x0C takes raw text. Word 0x6A holds the stop character high and the start
    // character low, and word 0x6B holds the show count high and the skip count low.
    if (displayMode() != 0x0C) return;
    // Masked remote display: Start begins a message, Skip characters are
    // passed over, Show characters are displayed, Stop ends it.
    const char start = static_cast<char>(nv[0x6A] & 0xFF);
    const char stop = static_cast<char>(nv[0x6A] >> 8);
    const int skip = nv[0x6B] & 0xFF;
    const int show = nv[0x6B] >> 8;
    switch (mask_) {
    case MaskState::Idle:
        if (byte == start) {
            // With a skip count of zero, the characters after Start are shown at once.
            mask_ = skip > 0 ? MaskState::Skipping : MaskState::Showing;
            maskCount_ = 0;
            maskText_.clear();
        }
        break;
    case MaskState::Skipping:
        if (byte == stop) {
            mask_ = MaskState::Idle;
        } else if (++maskCount_ >= skip) {
            mask_ = MaskState::Showing;
        }
        break;
    case MaskState::Showing:
        if (byte == stop) {
            remoteText_ = maskText_;
            mask_ = MaskState::Idle;
        } else if (static_cast<int>(maskText_.size()) < show) {
            maskText_ += byte;
            if (static_cast<int>(maskText_.size()) == show) remoteText_ = maskText_;
        }
        break;
    }
}

void Meter::execute(const std::string& line, std::int64_t atUs) {
    // line[0] is the '*', line[1] the address and the rest the command. Address '0' is accepted
    // along with the meter's own.
    if (line.size() < 3) return;
    const char to = line[1];
    if (to != addressChar() && to != '0') return;
    ++commandsHeard_;
    event(atUs, "command", line);
    // commandsHeard_ counts only addressed lines. The drop fault fires on the first one past the
    // limit, and that command is not carried out.
    if (faults.dropAfterCommands >= 0 && commandsHeard_ > faults.dropAfterCommands) {
        gone_ = true;
        contOn_ = false;
        event(atUs, "gone", "the meter has left the bus");
        return;
    }
    // Brings the peak up to this moment before any command reads or resets it.
    samplePeak(atUs);
    const std::string cmd = line.substr(2);
    const char letter = cmd[0];
    const bool counter = layout_ == Layout::Counter;

    if (cmd == "A0") {
        // A repeated A0 keeps the schedule already running. The first reading waits for the
        // turnaround and for any reply still being sent.
        if (!contOn_) {
            contOn_ = true;
            contNextUs_ = std::max<std::int64_t>(atUs + cfg_.turnaroundMs * 1000LL, txFreeUs_);
        }
    } else if (cmd == "A1") {
        contOn_ = false;
    } else if (cmd == "B1") {
        answer(readingText(valueAt(atUs)), line, atUs);
    } else if ((cmd == "B2" && !counter) || (cmd == "B4" && counter)) {
        answer(readingText(peak(atUs)), line, atUs);
    } else if (cmd.size() == 2 && letter == 'C' && cmd[1] >= '0' && cmd[1] <= '4') {
        const int which = cmd[1] - '0';
        ++resets[which];
        switch (which) {
        case 0:
            meterReset(atUs);
            break;
        case 1:
            if (counter)
                for (int a = 0x80; a <= 0x94; ++a)
                    ram[a] = 0;
            break;
        case 2:
            ram[0x28] = 0;
            break; // ALOUT: latched alarm outputs
        case 3:
            peak_ = valueAt(atUs);
            lastSampleUs_ = atUs;
            break;
        case 4:
            remoteText_.clear();
            mask_ = MaskState::Idle;
            break;
        }
    } else if ((letter == 'G' || letter == 'R' || letter == 'J' || letter == 'X') &&
               cmd.size() == 4) {
        const int count = countOf(cmd[1]), highest = highestOf(cmd);
        if (count >= 0 && highest >= 0) readMemory(letter, count, highest, atUs, line);
    } else if ((letter == 'W' || letter == 'T') && cmd.size() >= 4) {
        const int count = countOf(cmd[1]), highest = highestOf(cmd);
        if (count >= 0 && highest >= 0)
            writeMemory(letter == 'W' ? nv : teds, count, highest, cmd.substr(4), letter == 'T');
    } else if (letter == 'H' || letter == 'K' || letter == 'L') {
        // Everything after the letter becomes the remote display text.
        remoteText_ = cmd.substr(1);
    }
    // Anything else is not a command this meter knows: it stays quiet.
}

void Meter::readMemory(char letter, int count, int highest, std::int64_t atUs,
                       const std::string& line) {
    std::string text;
    // X reads NV words as four digits each. G, R and J all read RAM bytes as two digits each,
    // after refreshing the live values.
    if (letter == 'X') {
        for (int i = 0; i < count; ++i)
            text += hex4(nv[(highest - i) & 0xFF]);
    } else {
        refreshLiveRam(atUs);
        for (int i = 0; i < count; ++i)
            text += hex2(ram[(highest - i) & 0xFF]);
    }
    answer(text, line, atUs);
}

void Meter::writeMemory(NvMemory& mem, int count, int highest, const std::string& data,
                        bool isTeds) {
    for (int i = 0; i < count; ++i) {
        // Writing stops at the first short or non-hex group of four. Earlier words stay written.
        if (data.size() < static_cast<size_t>(4 * i + 4)) break;
        int v = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
            const int d = hexDigit(data[4 * i + k]);
            if (d < 0) ok = false;
            v = v * 16 + (d < 0 ? 0 : d);
        }
        if (!ok) break; // the rest of the data is not hex: stop writing there
        const int loc = (highest - i) & 0xFF;
        if (!isTeds && loc == 0x6D) {
            // The firmware version and the family are the meter's own; only
            // the upper bits of MTYPE (output format) can be set.
            v = (mem[loc] & 0xFF1F) | (v & 0x00E0);
        }
        mem[loc] = static_cast<std::uint16_t>(v);
        if (!isTeds) applyWrite(loc);
    }
}

// NV is replaced as a whole, but the identity bits of word 0x6D and the serial byte survive.
// Unlike applyWrite, every working copy is reloaded, whatever its appliedOnWrite flag.
void Meter::loadNv(const NvMemory& words) {
    const std::uint16_t identity = nv[0x6D];
    const std::uint8_t serial = nvByte(nv, keys_.serial);
    nv = words;
    nv[0x6D] = static_cast<std::uint16_t>((identity & 0xFF1F) | (words[0x6D] & 0x00E0));
    setNvByte(nv, keys_.serial, serial);
    for (const auto& c : workingCopies(layout_))
        ram[c.ram] = nvByte(nv, c.nv);
    ram[keys_.ramOptions] |= kFittedOptionBits;
}

void Meter::applyWrite(int word) {
    for (const auto& c : workingCopies(layout_)) {
        // Only copies of this word that are marked as applied on write change. The options byte
        // always keeps the fitted-option bits.
        if (c.nv.word != word || !c.appliedOnWrite) continue;
        ram[c.ram] = nvByte(nv, c.nv);
        if (c.ram == keys_.ramOptions) ram[c.ram] |= kFittedOptionBits;
    }
}

void Meter::meterReset(std::int64_t atUs) {
    // Reloads every working copy from NV, stops continuous output, restarts the peak and clears
    // the remote display.
    for (const auto& c : workingCopies(layout_))
        ram[c.ram] = nvByte(nv, c.nv);
    ram[keys_.ramOptions] |= kFittedOptionBits;
    contOn_ = false;
    peak_ = valueAt(atUs);
    lastSampleUs_ = atUs;
    remoteText_.clear();
    mask_ = MaskState::Idle;
}

void Meter::refreshLiveRam(std::int64_t atUs) {
    // Counts are value × 10^decimals in 24-bit two's complement: -1.5 with one decimal is -15,
    // stored as FF FF F1.
    auto counts = [&](double v) {
        return static_cast<std::uint32_t>(
            static_cast<std::int32_t>(std::lround(v * std::pow(10.0, decimals_))));
    };
    auto put24 = [&](int at, std::uint32_t v) {
        ram[at] = static_cast<std::uint8_t>(v >> 16);
        ram[at + 1] = static_cast<std::uint8_t>(v >> 8);
        ram[at + 2] = static_cast<std::uint8_t>(v);
    };
    const double now = valueAt(atUs);
    const double pk = peak(atUs);
    const std::string shown = remoteText_.empty() ? readingText(now) : remoteText_;
    // The last six characters of the shown text, right-aligned, with spaces in front when it is
    // shorter.
    auto putChars = [&](int at) {
        for (int i = 0; i < 6; ++i) {
            const int from = static_cast<int>(shown.size()) - 6 + i;
            ram[at + i] = static_cast<std::uint8_t>(from >= 0 ? shown[from] : ' ');
        }
    };
    // Each layout has its own addresses for the live value, the peak and the displayed characters.
    switch (layout_) {
    case Layout::Counter:
        put24(0x80, counts(now));
        put24(0xBF, counts(now));
        put24(0xCB, counts(pk));
        putChars(0x4A);
        break;
    case Layout::Weight:
        put24(0x14, counts(now));
        put24(0xAB, counts(pk));
        put24(0xAE, counts(now));
        putChars(0x3A);
        break;
    case Layout::Dpm:
        put24(0xAB, counts(pk));
        put24(0xAE, counts(now));
        put24(0xB5, counts(now));
        putChars(0x3A);
        break;
    }
}

// ---------------------------------------------------------------- output

bool Meter::omitsCr() const {
    // Applies only when the configuration enables it, and only to families 1 and 5 below version
    // 0x26 or families 3 and 7 below 0x44.
    if (!cfg_.oldFirmwareOmitsCr) return false;
    const int v = version();
    if ((cfg_.family == 1 || cfg_.family == 5) && v < 0x26) return true;
    if ((cfg_.family == 3 || cfg_.family == 7) && v < 0x44) return true;
    return false;
}

void Meter::answer(std::string text, const std::string& command, std::int64_t crUs) {
    // Nothing at all once gone. A silent meter still logs that it declined to reply.
    if (gone_) return;
    if (faults.silent) {
        event(crUs, "reply", "(silent)");
        return;
    }
    if (faults.echo) {
        // The echo fault sends back the whole command line heard, including '*' and the address.
        text = command;
    } else if (faults.garbage) {
        // Junk of the reply's length (at least four bytes): a NUL, a byte
        // above 127, then anything but the carriage return that ends the line.
        const size_t n = std::max<size_t>(text.size(), 4);
        text = junk(n);
        text[0] = '\0';
        text[1] = static_cast<char>(0x80 + random() % 128);
    }
    if (faults.junkBefore > 0) text = junk(static_cast<size_t>(faults.junkBefore)) + text;
    if (!faults.noCarriageReturn && !omitsCr()) text += '\r';
    event(crUs, "reply", text);
    // The reply starts after the turnaround, counted from the carriage return of the command.
    queue(text, crUs + cfg_.turnaroundMs * 1000LL);
}

void Meter::queue(const std::string& bytes, std::int64_t firstStartUs) {
    if (bytes.empty()) return;
    const int rate = lineBaud();
    // Never starts before the previous transmission ends.
    std::int64_t start = std::max<std::int64_t>(firstStartUs, txFreeUs_);
    const size_t piece =
        faults.slowPieceChars > 0 ? static_cast<size_t>(faults.slowPieceChars) : bytes.size();
    for (size_t from = 0; from < bytes.size(); from += piece) {
        const size_t n = std::min(piece, bytes.size() - from);
        for (size_t i = 0; i < n; ++i)
            out_.push_back(
                {start + byteOffsetUs(static_cast<std::int64_t>(i), rate), bytes[from + i], rate});
        // Each piece restarts its byte timing after the gap. The next piece's first byte therefore
        // ends one byte-time after the gap, counted from the end of the previous piece.
        start = out_.back().atUs + faults.slowGapMs * 1000LL;
    }
    // Marks when the last byte ends, so the next transmission waits for it.
    txFreeUs_ = out_.back().atUs;
}

std::string Meter::junk(size_t n) {
    // Any byte but what ends a line: the carriage return, and the stop
    // character of the continuous output when the setup chooses one.
    const char tstop = (nv[0x6D] & 0x20) ? static_cast<char>(nv[0x6C] >> 8) : '\r';
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        do
            c = static_cast<char>(random() & 0xFF);
        while (c == '\r' || c == tstop);
    }
    return bytes;
}

std::optional<std::int64_t> Meter::nextReadingUs() const {
    // Silent meters produce no reading bytes. idleUntil moves their schedule on instead.
    if (!contOn_ || gone_ || faults.silent) return std::nullopt;
    return contNextUs_;
}

std::optional<std::int64_t> Meter::nextNoiseUs() const {
    if (faults.noiseEveryMs <= 0 || faults.noiseBytes <= 0) return std::nullopt;
    // With noise every 250 ms, noiseNextUs_ of 600000 gives 750000, and 0 gives 250000.
    const std::int64_t every = faults.noiseEveryMs * 1000LL;
    // The first slot is one interval in; slots stay on multiples of it.
    return std::max(every, (noiseNextUs_ + every - 1) / every * every);
}

std::optional<std::int64_t> Meter::nextOwnOutputUs() const {
    const auto r = nextReadingUs();
    const auto n = nextNoiseUs();
    if (r && n) return std::min(*r, *n);
    return r ? r : n;
}

void Meter::generateNext() {
    const auto r = nextReadingUs();
    const auto n = nextNoiseUs();
    // Noise goes first only when strictly earlier, so a tie produces the reading.
    if (n && (!r || *n < *r))
        generateNoise();
    else if (r)
        generateReading();
}

void Meter::generateNoise() {
    const std::int64_t at = *nextNoiseUs();
    const int rate = lineBaud();
    const std::string bytes = junk(static_cast<size_t>(faults.noiseBytes));
    // Noise is the line's, not the transmitter's: it neither waits for a
    // reply in progress nor delays one.
    for (size_t i = 0; i < bytes.size(); ++i)
        noiseOut_.push_back(
            {at + byteOffsetUs(static_cast<std::int64_t>(i), rate), bytes[i], rate});
    // The next slot is one interval after this one, whatever the burst's length.
    noiseNextUs_ = at + faults.noiseEveryMs * 1000LL;
}

void Meter::generateReading() {
    // The drop fault is checked against the scheduled time, and the event is stamped with the drop
    // time.
    if (faults.dropAtUs >= 0 && contNextUs_ >= faults.dropAtUs) {
        gone_ = true;
        contOn_ = false;
        event(faults.dropAtUs, "gone", "the meter has left the bus");
        return;
    }
    const std::int64_t start = std::max(contNextUs_, txFreeUs_);
    // The value is taken when sending actually starts, which may be later than scheduled.
    const std::string frame = readingFrame(readingText(valueAt(start)));
    const int rate = lineBaud();
    const std::int64_t lineUs = byteOffsetUs(static_cast<std::int64_t>(frame.size()) - 1, rate);
    const int pieceSave = faults.slowPieceChars;
    // The piece setting is restored right after, so replies keep it.
    faults.slowPieceChars = 0; // continuous output is never sent in pieces
    queue(frame, start);
    faults.slowPieceChars = pieceSave;
    // The next reading waits at least the frame's own line time, so readings never pile up. At
    // 9600 baud an 8-byte frame takes 8333 us, which wins over a 5 ms period.
    contNextUs_ = start + std::max<std::int64_t>(std::max(1, cfg_.outputPeriodMs) * 1000LL, lineUs);
}

void Meter::idleUntil(std::int64_t uptoUs) {
    // Noise from long ago is not made up for in one burst (an input buffer
    // holds a few seconds of it at most).
    if (faults.noiseEveryMs > 0) noiseNextUs_ = std::max(noiseNextUs_, uptoUs - kNoiseBacklogUs);
    if (!contOn_ || gone_ || !faults.silent || contNextUs_ > uptoUs) return;
    const std::int64_t period = std::max(1, cfg_.outputPeriodMs) * 1000LL;
    // Skips whole periods past uptoUs. With a 100 ms period, the next reading due at 1.0 s and
    // uptoUs 1.25 s, it moves to 1.3 s.
    contNextUs_ += ((uptoUs - contNextUs_) / period + 1) * period;
}

std::optional<std::int64_t> Meter::nextQueuedUs() const {
    std::optional<std::int64_t> next;
    // Looks only at the front of each queue, so each queue is taken to be in time order.
    if (!out_.empty()) next = out_.front().atUs;
    if (!noiseOut_.empty() && (!next || noiseOut_.front().atUs < *next))
        next = noiseOut_.front().atUs;
    return next;
}

std::deque<TimedByte> Meter::takeTimedUpTo(std::int64_t uptoUs) {
    std::deque<TimedByte> due;
    for (;;) {
        const bool own = !out_.empty() && out_.front().atUs <= uptoUs;
        const bool noise = !noiseOut_.empty() && noiseOut_.front().atUs <= uptoUs;
        if (!own && !noise) break;
        // Merges the two queues by time. On a tie the meter's own byte goes first.
        auto& from =
            (own && (!noise || out_.front().atUs <= noiseOut_.front().atUs)) ? out_ : noiseOut_;
        due.push_back(from.front());
        from.pop_front();
    }
    return due;
}

std::string Meter::takeUpTo(std::int64_t uptoUs) {
    std::string s;
    // Keeps the bytes in order and drops their times and rates.
    for (const auto& b : takeTimedUpTo(uptoUs))
        s += b.byte;
    return s;
}

} // namespace sim
