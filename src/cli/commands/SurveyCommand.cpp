#include "cli/Commands.h"

#include "cli/Output.h"
#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Transport.h"

namespace cli {

int runSurvey(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    std::vector<int> addresses = c.o.addresses;
    if (addresses.empty())
        for (int a = 0; a <= 31; ++a)
            addresses.push_back(a);
    std::vector<std::int16_t> rates;
    if (c.o.baudIdx == 7)
        for (int i = 6; i >= 0; --i)
            rates.push_back(std::int16_t(i));
    else
        rates.push_back(c.o.baudIdx);

    ProgressLine progress(c, "survey");
    std::vector<MeterIdentity> found;
    int collisions = 0;
    s.meter.MultiDrop = true;
    for (const std::int16_t rate : rates) {
        s.settings.BaudIdx = rate;
        if (!openPort(s, true)) {
            say(c, failedAt(c) + ": the port cannot be opened (" + s.LinkPort.errorText() + ")");
            return finish(c, kLinkFailed);
        }
        s.LinkPort.setDtr(true);
        // Every address is woken first, then waited for once: the wait is
        // the meter's, not the address's, and starts when the last wake-up
        // line has left the line (at a low rate all of them take seconds).
        std::size_t wakeUpChars = 0;
        for (const int a : addresses) {
            s.meter.MeterAddr = addressForms(a).command;
            sendWakeUp(s);
            wakeUpChars += s.link.SendStr.size() + s.link.TermChar.size();
        }
        WaitMs(s, std::int32_t((lineTimeUs(s, wakeUpChars) + 999) / 1000) + kWakeUpPauseMs);
        // The time-out given is the meter's to answer in: it counts from the
        // end of each question on the line, which at a low rate is long
        // after it was written.
        s.link.ReplyTimeoutUs = c.o.timeoutMs * 1000 + lineTimeUs(s, commandLine(s, "J132").size() +
                                                                         s.link.TermChar.size());
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            if (c.interrupted || lineGone(s)) break;
            const int a = addresses[i];
            progress.set(baudText(s) + " baud, address " + std::to_string(a) + " (" +
                         std::to_string(i + 1) + " of " + std::to_string(addresses.size()) + ")");
            const AddressForms f = addressForms(a);
            s.meter.MeterAddrNum = f.number;
            s.meter.MeterAddr = f.command;
            s.meter.MeterAddrShown = f.shown;
            s.meter.MeterType = 0;
            s.meter.MeterTypeName.clear();
            s.meter.MeterVersion = 0;
            s.meter.HasVFCurve = false;
            const std::string question = commandLine(s, "J132");
            identifyAwake(s);
            // Every meter answers address 0 as well: there only a meter that
            // gives 0 as its own address counts, so none is listed twice.
            // Elsewhere an answer that names another address, or is no
            // address at all, is two meters answering at once.
            const bool garbled =
                s.meter.MeterAddrNum != a ||
                (s.link.CommFail && s.link.SendStr == question && !s.link.RcvStr.empty());
            if (a != 0 && garbled) {
                ++collisions;
                say(c, "collision at address " + std::to_string(a));
            }
            if (s.link.CommFail || s.meter.MeterAddrNum != a) continue;
            const MeterIdentity id = identityOf(c);
            found.push_back(id);
            if (!c.o.json) c.io.out << surveyLine(id) << std::flush;
        }
        if (c.interrupted || lineGone(s)) break;
    }
    if (c.o.json) c.io.out << surveyJson(found) << std::flush;
    if (found.empty() && !c.interrupted) {
        if (collisions == 0) say(c, "no meter answered");
        return finish(c, kLinkFailed);
    }
    return finish(c, kOk);
}

} // namespace cli
