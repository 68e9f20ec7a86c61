#include "cli/Commands.h"

#include "cli/Output.h"
#include "cli/StreamStart.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "platform/OutputFile.h"
#include "platform/TextFiles.h"
#include "readings/Acquisition.h"
#include "readings/ReadingRecorder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace cli {

using meterlink::pauseOnLine;

namespace {

// Until the meter has shown its pace, a reading is waited for this long.
constexpr std::int64_t kFirstReadingsUs = 10 * kSecondUs;
// A stall is that many of the meter's reading periods without a reading ...
constexpr std::int64_t kStallPeriods = 5;
// ... and never less than this: a busy computer may read late.
constexpr std::int64_t kStallFloorUs = 2 * kSecondUs;

std::string secondsText(double seconds) {
    std::ostringstream t;
    t << std::setprecision(3) << seconds;
    return t.str();
}

// The capture needs only the meter's end characters (see StreamStart.h).
int readEndChars(Context& c) {
    auto& s = c.s;
    if (!readEndCharacters(s)) {
        if (c.interrupted || !c.portLost.empty()) return kInterrupted;
        say(c, "the meter's end characters could not be read: no answer to " + s.link.SendStr);
        return kLinkFailed;
    }
    return pauseOnLine(s, 1.0) ? kOk : kInterrupted;
}

} // namespace

int runCapture(Context& c) {
    auto& s = c.s;
    // A standard output that goes away (capture | head) fails the next
    // write instead of ending the process: the capture then stops the
    // meter's output before it ends.
    std::signal(SIGPIPE, SIG_IGN);

    // The file is made first: a name that cannot be written is told before
    // the meter is touched. It is written as the program's recording is,
    // while the readings come.
    std::unique_ptr<platform::OutputFile> file;
    if (!c.o.csvFile.empty()) {
        platform::OutputFileOpened opened = platform::createOutputFile(c.o.csvFile);
        if (!opened.file) {
            say(c, "cannot create " + platform::nameForMessage(c.o.csvFile) + " (" +
                       opened.errorText + ")");
            return kFileFault;
        }
        file = std::move(opened.file);
    }
    const bool toFile = file != nullptr;

    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    if (const int code = readEndChars(c)) return finish(c, code);

    // The rows are the program's recording's: the reading without its end
    // characters, its value as its digits give it.
    readings::RecordingStyle style;
    style.reading = [&s](const std::string& reading) { return recordedReading(s, reading); };
    style.listens = false; // the capture takes only the readings it counts

    bool done = false;
    bool fileFailed = false;
    std::string outFailed; // why standard output took no more
    const auto writeOut = [&](const std::string& text) {
        errno = 0;
        c.io.out << text << std::flush;
        if (c.io.out) return true;
        outFailed = errno != 0 ? std::strerror(errno) : "write error";
        return false;
    };
    readings::ReadingRecorder recorder(s);
    if (toFile) {
        recorder.start(std::move(file), c.o.csvFile, style);
        recorder.stoppedByFault = [&] {
            fileFailed = true;
            done = true;
            s.pump.wakeUp();
        };
    } else if (!writeOut(readings::recordingHeader())) {
        say(c, "cannot write to standard output (" + outFailed + ")");
        finish(c, kFileFault);
        return kFileFault;
    }

    long rows = 0;
    std::int64_t firstUs = 0, lastUs = 0; // when the first and the last reading came
    // Every whole reading the meter sends is a row, however many come in one piece.
    s.readings.readingKept = [&](const std::string& reading) {
        if (done) return;
        if (toFile) {
            recorder.take(reading);
        } else if (!writeOut(readings::recordedRow(s.clock.localTime(), style.reading(reading)))) {
            done = true;
            s.pump.wakeUp();
            return;
        }
        lastUs = s.clock.nowUs();
        if (rows++ == 0) firstUs = lastUs;
        if (c.o.count && rows >= *c.o.count) {
            done = true;
            s.pump.wakeUp();
        }
    };
    // Ctrl-C ends the capture cleanly: the output is stopped, the file whole.
    c.interrupts.setHandler([&] {
        done = true;
        s.pump.wakeUp();
    });
    // A meter that stops sending ends the capture: after --stall, or after
    // five of its reading periods as measured so far.
    const auto stallUs = [&]() -> std::int64_t {
        if (c.o.stall) return std::int64_t(*c.o.stall * 1e6 + 0.5);
        if (rows < 2) return kFirstReadingsUs;
        return std::max(kStallFloorUs, kStallPeriods * (lastUs - firstUs) / (rows - 1));
    };
    ProgressLine progress(c, "capture");
    readings::Acquisition acq(s, readings::Variant::Plot);
    acq.open();
    acq.startLoop();
    const std::int64_t startUs = s.clock.nowUs();
    const std::int64_t endUs = c.o.seconds ? startUs + std::int64_t(*c.o.seconds * 1e6 + 0.5) : 0;
    bool stalled = false;
    while (!done && s.LinkPort.isOpen() && c.portLost.empty()) {
        const std::int64_t now = s.clock.nowUs();
        if (c.o.seconds && now >= endUs) break;
        const std::int64_t stallAt = (rows > 0 ? lastUs : startUs) + stallUs();
        if (now >= stallAt) {
            stalled = true;
            break;
        }
        progress.set(std::to_string(rows) + " readings");
        std::int64_t until = std::min(now + 250'000, stallAt);
        if (c.o.seconds) until = std::min(until, endUs);
        s.pump.waitUntil(until, nullptr);
    }
    acq.end();
    s.readings.readingKept = nullptr;
    recorder.stop(); // what is kept goes to the file; a failure is told
    progress.set(std::to_string(rows) + " readings");
    if (stalled)
        say(c, "the meter stopped sending: no reading for " + secondsText(stallUs() / 1e6) +
                   " s; its output was stopped");
    const int code = finish(c, stalled ? kLinkFailed : kOk);
    if (fileFailed) return kFileFault;
    say(c, std::to_string(rows) + " readings captured");
    if (!outFailed.empty()) {
        say(c, "cannot write to standard output (" + outFailed + ")");
        return kFileFault;
    }
    return code == kInterrupted ? kOk : code;
}

} // namespace cli
