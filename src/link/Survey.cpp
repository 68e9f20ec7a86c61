#include "link/Survey.h"

#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/ScanPlan.h"
#include "link/Transport.h"

#include <utility>

namespace meterlink {

using session::Session;

SurveyPlan surveyPlan(std::vector<int> addresses, std::int16_t baudIdx, std::int64_t answerTimeUs) {
    SurveyPlan plan;
    plan.addresses = std::move(addresses);
    if (plan.addresses.empty())
        for (int a = 0; a <= 31; ++a)
            plan.addresses.push_back(a);
    if (baudIdx == kAllRates)
        for (int i = 6; i >= 0; --i)
            plan.rates.push_back(std::int16_t(i));
    else
        plan.rates.push_back(baudIdx);
    plan.answerTimeUs = answerTimeUs;
    return plan;
}

SurveyOutcome survey(Session& s, const SurveyPlan& plan, const SurveyProgress& progress) {
    LinkBusy busy(s);
    const auto stop = [&] {
        return lineGone(s) || (progress.stopRequested && progress.stopRequested());
    };
    SurveyOutcome outcome;
    s.meter.MultiDrop = true;
    for (const std::int16_t rate : plan.rates) {
        s.settings.BaudIdx = rate;
        if (!openPort(s, true)) {
            outcome.portFailed = true;
            return outcome;
        }
        s.LinkPort.setDtr(true);
        // Every address is woken first, then waited for once: the wait is
        // the meter's, not the address's, and starts when the last wake-up
        // line has left the line (at a low rate all of them take seconds).
        std::size_t wakeUpChars = 0;
        for (const int a : plan.addresses) {
            s.meter.MeterAddr = addressForms(a).command;
            sendWakeUp(s);
            wakeUpChars += s.link.SendStr.size() + s.link.TermChar.size();
        }
        WaitMs(s, std::int32_t((lineTimeUs(s, wakeUpChars) + 999) / 1000) + kWakeUpPauseMs);
        // The time-out given is the meter's to answer in: it counts from the
        // end of each question on the line, which at a low rate is long
        // after it was written.
        s.link.ReplyTimeoutUs = plan.answerTimeUs + lineTimeUs(s, commandLine(s, "J132").size() +
                                                                      s.link.TermChar.size());
        for (std::size_t i = 0; i < plan.addresses.size(); ++i) {
            if (stop()) break;
            const int a = plan.addresses[i];
            if (progress.asking) progress.asking(a, i, plan.addresses.size());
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
                ++outcome.collisions;
                if (progress.collision) progress.collision(a);
            }
            if (s.link.CommFail || s.meter.MeterAddrNum != a) continue;
            ++outcome.found;
            if (progress.found) progress.found(a);
        }
        if (stop()) {
            outcome.stopped = true;
            break;
        }
    }
    return outcome;
}

} // namespace meterlink
