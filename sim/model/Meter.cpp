/*
 * Runs the simulated meter's command set over its parts. hear() checks the rate of each incoming
 * byte and feeds the framer. execute() filters each finished line by address and dispatches on the
 * command letters, and answer() shapes a reply under the faults before handing it to the
 * transmitter after the turnaround. Readings of continuous output and line noise are produced only
 * when generateNext() is called, the earlier piece first, and takeTimedUpTo() merges both queues
 * by arrival time. Once the meter has left the bus, input, replies and readings stop, so callers
 * must drive it in time order.
 */
#include "Meter.h"

#include <algorithm>

namespace sim {

namespace {

// Either case of hex letter is accepted; any other character gives -1, which callers treat as a
// malformed command.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The count character of a memory command: 0-9, then A-Z for 10-35.
int countOf(char c) {
    // Only uppercase letters count, so a lowercase count character gives -1 and the command is
    // dropped.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// Reads the two hex digits after the letter and count; for example "R4E5" gives count 4 and
// highest E5 (229). Callers check that `cmd` has at least four characters before calling.
int highestOf(const std::string& cmd) {
    const int h = hexDigit(cmd[2]), l = hexDigit(cmd[3]);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

// A fresh meter's TEDS memory reads FFFF in every word.
NvMemory blankTeds() {
    NvMemory teds;
    teds.fill(0xFFFF);
    return teds;
}

} // namespace

// Members start in declaration order: the public memories and signal come first, so initialRam
// sees the finished stored words and memory_ and measurement_ get references to built objects. A
// negative `decimals` gives 0 for counters and 1 for the other layouts.
Meter::Meter(const MeterConfig& cfg)
    : nv(initialNv(cfg)), ram(initialRam(cfg, nv)), teds(blankTeds()), signal(cfg.signal),
      faults(cfg.faults), cfg_(cfg), layout_(layoutFor(cfg.family)), baud_(cfg.baud),
      memory_(layout_, nv, ram, teds), measurement_(signal, cfg.conversionMs, cfg.seed),
      format_(cfg.width, cfg.decimals >= 0 ? cfg.decimals : (layout_ == Layout::Counter ? 0 : 1)),
      output_(cfg.outputPeriodMs), junk_(cfg.seed) {}

// Addresses 0-9 become digits and 10-31 become letters; for example, address 12 gives 'C' and 31
// gives 'V'.
char Meter::addressChar() const {
    const int n = address();
    return static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10);
}

// Under the mismatch fault, 19200 and above are halved and lower rates doubled; for example, 9600
// runs at 19200 and 19200 runs at 9600.
int Meter::lineBaud() const {
    if (!faults.baudMismatch) return baud_;
    return baud_ >= 19200 ? baud_ / 2 : baud_ * 2;
}

void Meter::event(std::int64_t atUs, const std::string& kind, const std::string& text) {
    if (onEvent) onEvent(atUs, kind, text);
}

// gone_ is set first, so later bytes, replies and readings are all refused from here on.
void Meter::leaveBus(std::int64_t atUs) {
    gone_ = true;
    output_.stop();
    event(atUs, "gone", "the meter has left the bus");
}

// ---------------------------------------------------------------- input

void Meter::hear(char byte, std::int64_t atUs, int lineBaud) {
    // The drop time is checked on every byte heard, so the byte that reaches it is not processed.
    if (faults.dropAtUs >= 0 && atUs >= faults.dropAtUs && !gone_) leaveBus(atUs);
    if (gone_) return;
    // The framer is reset so no half-heard line survives into the bytes that follow at the right
    // rate.
    if (lineBaud != this->lineBaud()) {
        // At another rate the bytes arrive as framing errors and junk.
        framer_.reset();
        // Only the first byte of a run at the wrong rate raises an event; any byte at the right
        // rate clears heardNoise_ and ends the run.
        if (!heardNoise_)
            event(atUs, "ignored",
                  "bytes at " + std::to_string(lineBaud) + " baud; the meter runs at " +
                      std::to_string(this->lineBaud()));
        heardNoise_ = true;
        return;
    }
    heardNoise_ = false;
    switch (framer_.feed(byte)) {
    case CommandFramer::Heard::Nothing:
        break;
    case CommandFramer::Heard::Line:
        execute(framer_.takeLine(), atUs);
        break;
    case CommandFramer::Heard::Raw:
        // Raw bytes matter only in display mode C, where they feed the masked remote display.
        if (displayMode() == 0x0C) display_.hearMasked(byte, memory_.displayMask());
        break;
    }
}

// ---------------------------------------------------------------- the command set

void Meter::execute(const std::string& line, std::int64_t atUs) {
    // A line needs at least the start character, the address and one command character.
    if (line.size() < 3) return;
    const char to = line[1];
    // A line addressed to '0' is taken by every meter, whatever its own address.
    if (to != addressChar() && to != '0') return;
    // The command is counted and reported before the drop check, so with dropAfterCommands = 2 the
    // third command makes the meter leave without acting on it.
    ++commandsHeard_;
    event(atUs, "command", line);
    if (faults.dropAfterCommands >= 0 && commandsHeard_ > faults.dropAfterCommands) {
        leaveBus(atUs);
        return;
    }
    // The measurement is brought up to the command's time before anything reads a value or peak.
    measurement_.sample(atUs);
    const std::string cmd = line.substr(2);
    const char letter = cmd[0];
    // The layout decides which command reads the peak (B4 on counters, B2 otherwise) and whether
    // C1 clears anything.
    const bool counter = layout_ == Layout::Counter;

    if (cmd == "A0") {
        // The first reading waits for the turnaround and also for any reply still queued, so the
        // two never overlap.
        output_.start(
            std::max<std::int64_t>(atUs + cfg_.turnaroundMs * 1000LL, transmitter_.freeAtUs()));
    } else if (cmd == "A1") {
        output_.stop();
    } else if (cmd == "B1") {
        answer(readingText(valueAt(atUs)), line, atUs);
    } else if ((cmd == "B2" && !counter) || (cmd == "B4" && counter)) {
        answer(readingText(peak(atUs)), line, atUs);
    } else if (cmd.size() == 2 && letter == 'C' && cmd[1] >= '0' && cmd[1] <= '4') {
        const int which = cmd[1] - '0';
        // Each of C0-C4 is counted even when it does nothing, as C1 does on a meter that is not a
        // counter.
        ++resets[which];
        switch (which) {
        case 0:
            meterReset(atUs);
            break;
        case 1:
            if (counter) memory_.clearCounters();
            break;
        case 2:
            memory_.clearLatchedAlarms();
            break;
        case 3:
            measurement_.restartPeak(atUs);
            break;
        case 4:
            display_.clear();
            break;
        }
    } else if ((letter == 'G' || letter == 'R' || letter == 'J' || letter == 'X') &&
               cmd.size() == 4) {
        // Reads need exactly four characters; a bad count or address character makes the meter
        // stay quiet.
        const int count = countOf(cmd[1]), highest = highestOf(cmd);
        if (count >= 0 && highest >= 0) readMemory(letter, count, highest, atUs, line);
    } else if ((letter == 'W' || letter == 'T') && cmd.size() >= 4) {
        // The data starts after the four header characters and may be empty; 'W' writes stored
        // memory and 'T' writes TEDS.
        const int count = countOf(cmd[1]), highest = highestOf(cmd);
        if (count >= 0 && highest >= 0) {
            if (letter == 'W')
                memory_.writeNv(count, highest, cmd.substr(4));
            else
                memory_.writeTeds(count, highest, cmd.substr(4));
        }
    } else if (letter == 'H' || letter == 'K' || letter == 'L') {
        // Whatever follows H, K or L goes to the remote display as it stands.
        display_.show(cmd.substr(1));
    }
    // Anything else is not a command this meter knows: it stays quiet.
}

void Meter::readMemory(char letter, int count, int highest, std::int64_t atUs,
                       const std::string& line) {
    // 'X' reads stored words; G, R and J all read RAM.
    if (letter == 'X') {
        answer(memory_.readNv(count, highest), line, atUs);
        return;
    }
    // RAM reads see what the meter measures and shows at this moment.
    const double now = valueAt(atUs);
    const double pk = peak(atUs);
    // RAM holds the remote text when the computer has set one, else the formatted reading.
    const std::string shown = remoteText().empty() ? readingText(now) : remoteText();
    memory_.showLive(now, pk, format_.decimals(), shown);
    answer(memory_.readRam(count, highest), line, atUs);
}

// A full reset reloads the working copies from stored memory, stops continuous output, restarts
// the peak and clears the remote display.
void Meter::meterReset(std::int64_t atUs) {
    memory_.takeWorkingCopies();
    output_.stop();
    measurement_.restartPeak(atUs);
    display_.clear();
}

// ---------------------------------------------------------------- output

bool Meter::omitsCr() const {
    if (!cfg_.oldFirmwareOmitsCr) return false;
    const int v = version();
    // For example, family 5 at version 25 ends without a carriage return and at version 26 with
    // one; families other than 1, 3, 5 and 7 always keep it.
    if ((cfg_.family == 1 || cfg_.family == 5) && v < 0x26) return true;
    if ((cfg_.family == 3 || cfg_.family == 7) && v < 0x44) return true;
    return false;
}

void Meter::answer(std::string text, const std::string& command, std::int64_t crUs) {
    // Fault order: silence wins, echo beats garbage, leading junk is added to either, and the
    // carriage return is appended last.
    if (gone_) return;
    if (faults.silent) {
        event(crUs, "reply", "(silent)");
        return;
    }
    if (faults.echo) {
        text = command;
    } else if (faults.garbage) {
        // Junk of the reply's length (at least four bytes): a NUL, a byte
        // above 127, then anything but the carriage return that ends the line.
        const std::size_t n = std::max<std::size_t>(text.size(), 4);
        text = junk(n);
        text[0] = '\0';
        text[1] = static_cast<char>(0x80 + junk_.next() % 128);
    }
    // The leading junk also goes before an echoed or garbled reply.
    if (faults.junkBefore > 0) text = junk(static_cast<std::size_t>(faults.junkBefore)) + text;
    if (!faults.noCarriageReturn && !omitsCr()) text += '\r';
    event(crUs, "reply", text);
    // The reply starts one turnaround after the command's carriage return; a piece size of 0 sends
    // it whole.
    transmitter_.send(text, crUs + cfg_.turnaroundMs * 1000LL, lineBaud(),
                      faults.slowPieceChars > 0 ? static_cast<std::size_t>(faults.slowPieceChars)
                                                : 0,
                      faults.slowGapMs * 1000LL);
}

std::optional<std::int64_t> Meter::nextReadingUs() const {
    // No reading is due while output is off, after leaving the bus, or while the transmitter is
    // silent.
    if (!output_.on() || gone_ || faults.silent) return std::nullopt;
    return output_.nextUs();
}

std::optional<std::int64_t> Meter::nextNoiseUs() const {
    return noise_.nextBurstUs(faults.noiseEveryMs, faults.noiseBytes);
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
    // Noise goes first only when strictly earlier; on a tie the reading is generated.
    if (n && (!r || *n < *r))
        generateNoise();
    else if (r)
        generateReading();
}

void Meter::generateNoise() {
    // Reached only from generateNext() when a noise burst is due, so the optional holds a value.
    const std::int64_t at = *nextNoiseUs();
    noise_.put(junk(static_cast<std::size_t>(faults.noiseBytes)), at, lineBaud(),
               faults.noiseEveryMs);
}

void Meter::generateReading() {
    // If the next reading would start at or after the drop time, the meter leaves at the drop time
    // instead of sending it.
    if (faults.dropAtUs >= 0 && output_.nextUs() >= faults.dropAtUs) {
        leaveBus(faults.dropAtUs);
        return;
    }
    // A reading waits behind any reply still being sent.
    const std::int64_t start = std::max(output_.nextUs(), transmitter_.freeAtUs());
    const std::string frame = readingFrame(readingText(valueAt(start)));
    const int rate = lineBaud();
    // The time from the frame's first byte to its last; together with the start it paces the next
    // reading.
    const std::int64_t lineUs = byteOffsetUs(static_cast<std::int64_t>(frame.size()) - 1, rate);
    // Continuous output is never sent in pieces.
    transmitter_.send(frame, start, rate);
    output_.sent(start, lineUs);
}

void Meter::idleUntil(std::int64_t uptoUs) {
    // Old noise is forgotten only under the noise fault; readings are skipped only while silent
    // and still on the bus.
    if (faults.noiseEveryMs > 0) noise_.forgetBefore(uptoUs);
    if (gone_ || !faults.silent) return;
    output_.skipUntil(uptoUs);
}

std::optional<std::int64_t> Meter::nextQueuedUs() const {
    const auto own = transmitter_.nextUs();
    const auto noise = noise_.nextUs();
    if (own && noise) return std::min(*own, *noise);
    return own ? own : noise;
}

std::deque<TimedByte> Meter::takeTimedUpTo(std::int64_t uptoUs) {
    // The transmitter's bytes and the noise, in the order they arrive; at
    // the same moment the transmitter's byte comes first.
    auto own = transmitter_.takeUpTo(uptoUs);
    auto noise = noise_.takeUpTo(uptoUs);
    std::deque<TimedByte> due;
    // A merge of two time-ordered queues; `<=` gives the transmitter's byte priority when both
    // arrive at the same moment.
    while (!own.empty() || !noise.empty()) {
        auto& from = (!own.empty() && (noise.empty() || own.front().atUs <= noise.front().atUs))
                         ? own
                         : noise;
        due.push_back(from.front());
        from.pop_front();
    }
    return due;
}

std::string Meter::takeUpTo(std::int64_t uptoUs) {
    std::string s;
    // The arrival times are dropped; only the bytes are kept, in arrival order.
    for (const auto& b : takeTimedUpTo(uptoUs))
        s += b.byte;
    return s;
}

} // namespace sim
