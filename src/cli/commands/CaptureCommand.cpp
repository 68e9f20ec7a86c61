#include "cli/Commands.h"

#include "cli/Output.h"
#include "link/Protocol.h"
#include "link/Reconnect.h"
#include "link/Transport.h"
#include "platform/OutputFile.h"
#include "platform/TextFiles.h"
#include "readings/Acquisition.h"
#include "readings/EndCharacters.h"
#include "readings/ReadingPace.h"
#include "readings/ReadingRecorder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace cli {

using meterlink::pauseOnLine;
using meterlink::ReconnectEnd;
using meterlink::ReconnectOutcome;
using readings::LinkMark;

namespace {

std::string secondsText(double seconds) {
    std::ostringstream t;
    t << std::setprecision(3) << seconds;
    return t.str();
}

// The capture needs only the meter's end characters (see readings/EndCharacters.h).
int readEndChars(Context& c) {
    auto& s = c.s;
    if (!readings::readEndCharacters(s)) {
        if (c.interrupted || !c.portLost.empty()) return kInterrupted;
        say(c, "the meter's end characters could not be read: no answer to " + s.link.SendStr);
        return kLinkFailed;
    }
    return pauseOnLine(s, 1.0) ? kOk : kInterrupted;
}

std::string attemptsText(int n) {
    return n == 1 ? "1 attempt" : std::to_string(n) + " attempts";
}

// Brings the link back after the port was lost under the capture, through
// the program's one reconnect routine, and tells each step on standard
// error: every failed attempt that another follows, and how it ended.
// `stop` ends it at once (Ctrl-C, the capture's time up).
ReconnectOutcome reconnectTelling(Context& c, const std::function<bool()>& stop) {
    meterlink::ReconnectPlan plan;
    plan.portName = c.o.devicePath; // none: "Com N", as the program names it
    if (c.o.giveUpAfter) plan.limitUs = *c.o.giveUpAfter * kSecondUs;
    meterlink::ReconnectProgress progress;
    progress.attempted = [&c](const meterlink::ReconnectAttempt& a) {
        // The last attempt's reason is in the words of the end.
        if (a.pauseUs > 0)
            say(c, "reconnect attempt " + std::to_string(a.number) + " failed: " + a.failure +
                       " (next in " + secondsText(double(a.pauseUs) / kSecondUs) + " s)");
    };
    progress.stopRequested = stop;
    ReconnectOutcome outcome = meterlink::reconnect(c.s, plan, progress);
    // A port lost again during an attempt was that attempt's failure, told.
    c.portLost.clear();
    if (outcome.end == ReconnectEnd::Resumed)
        say(c, "link back after " + attemptsText(outcome.attempts));
    else
        say(c, outcome.words);
    return outcome;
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
    style.reading = [&s](const std::string& reading) {
        return readings::recordedReading(s, reading);
    };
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
    // A meter that stops sending ends the capture: after --stall, or after
    // five of its reading periods as measured so far.
    readings::ReadingPace pace(
        c.o.stall ? std::optional<std::int64_t>(std::int64_t(*c.o.stall * 1e6 + 0.5))
                  : std::nullopt);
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
        pace.reading(s.clock.nowUs());
        ++rows;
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
    // Rows in the file mark a gap in the readings, as the program's
    // recording marks it.
    const auto markGap = [&](LinkMark mark) {
        if (toFile) {
            recorder.mark(mark);
        } else if (outFailed.empty() &&
                   !writeOut(readings::linkMarkRow(s.clock.localTime(), mark))) {
            done = true;
        }
    };
    ProgressLine progress(c, "capture");
    readings::Acquisition acq(s, readings::Variant::Plot);
    acq.open();
    acq.startLoop();
    const std::int64_t startUs = s.clock.nowUs();
    const std::int64_t endUs = c.o.seconds ? startUs + std::int64_t(*c.o.seconds * 1e6 + 0.5) : 0;
    pace.started(startUs);
    const auto timeUp = [&] { return c.o.seconds && s.clock.nowUs() >= endUs; };
    bool stalled = false;
    bool linkDown = false; // the port was lost and the link did not come back
    for (;;) {
        while (!done && s.LinkPort.isOpen() && c.portLost.empty()) {
            const std::int64_t now = s.clock.nowUs();
            if (timeUp()) break;
            const std::int64_t stallAt = pace.stallAtUs();
            if (now >= stallAt) {
                stalled = true;
                break;
            }
            progress.set(std::to_string(rows) + " readings");
            std::int64_t until = std::min(now + 250'000, stallAt);
            if (c.o.seconds) until = std::min(until, endUs);
            s.pump.waitUntil(until, nullptr);
        }
        const bool lost = !s.LinkPort.isOpen() || !c.portLost.empty();
        if (done || stalled || timeUp() || !lost || !c.o.reconnect) break;

        // The port is gone: the acquisition lets go of it without a word to
        // the meter, and the same meter is looked for behind it.
        acq.end();
        std::string why = c.portLost.empty() ? s.LinkPort.errorText() : c.portLost;
        say(c, "link lost (" + (why.empty() ? std::string("the port closed") : why) +
                   "); reconnecting");
        markGap(LinkMark::Lost);
        progress.set(std::to_string(rows) + " readings, reconnecting");
        // The capture's end wakes a pause between attempts.
        int endTimer = 0;
        if (c.o.seconds)
            endTimer = s.pump.schedule(
                int(std::min<std::int64_t>((endUs - s.clock.nowUs()) / 1000 + 1, INT_MAX)),
                [&s] { s.pump.wakeUp(); });
        const ReconnectOutcome outcome = reconnectTelling(c, [&] { return done || timeUp(); });
        if (endTimer) s.pump.cancel(endTimer);
        if (outcome.end != ReconnectEnd::Resumed) {
            markGap(outcome.end == ReconnectEnd::OtherMeter ? LinkMark::OtherMeter
                                                            : LinkMark::GaveUp);
            linkDown = true;
            break;
        }
        markGap(LinkMark::Back);
        // The meter's output starts again as it did at first; its pace is
        // measured afresh.
        acq.open();
        acq.startLoop();
        pace.started(s.clock.nowUs());
    }
    acq.end();
    s.readings.readingKept = nullptr;
    recorder.stop(); // what is kept goes to the file; a failure is told
    progress.set(std::to_string(rows) + " readings");
    if (stalled) say(c, pace.stalledWords() + "; its output was stopped");
    const int code = finish(c, stalled || linkDown ? kLinkFailed : kOk);
    if (fileFailed) return kFileFault;
    say(c, std::to_string(rows) + " readings captured");
    if (!outFailed.empty()) {
        say(c, "cannot write to standard output (" + outFailed + ")");
        return kFileFault;
    }
    return code == kInterrupted ? kOk : code;
}

} // namespace cli
