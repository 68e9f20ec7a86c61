/*
 * Polls a planned range of bus addresses at the chosen baud rate and lists each meter that
 * answers. In text mode each meter is printed as it is found; in JSON mode all of them are printed
 * as one array at the end. Ctrl-C ends the survey through stopRequested and keeps what was found
 * so far.
 */
#include "cli/Commands.h"

#include "cli/Output.h"
#include "link/Survey.h"

namespace cli {

using meterlink::MeterIdentity;
using meterlink::survey;
using meterlink::SurveyOutcome;
using meterlink::surveyPlan;
using meterlink::SurveyProgress;

int runSurvey(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    ProgressLine progress(c, "survey");
    std::vector<MeterIdentity> found;
    SurveyProgress steps;
    steps.asking = [&](int address, std::size_t index, std::size_t count) {
        progress.set(baudText(s) + " baud, address " + std::to_string(address) + " (" +
                     std::to_string(index + 1) + " of " + std::to_string(count) + ")");
    };
    steps.collision = [&](int address) {
        say(c, "collision at address " + std::to_string(address));
    };
    steps.found = [&](int) {
        const MeterIdentity id = identityOf(c);
        found.push_back(id);
        if (!c.o.json) c.io.out << surveyLine(id) << std::flush;
    };
    steps.stopRequested = [&] { return c.interrupted; };
    const SurveyOutcome outcome =
        survey(s, surveyPlan(c.o.addresses, c.o.baudIdx, c.o.timeoutMs * 1000), steps);
    if (outcome.portFailed) {
        say(c, failedAt(c) + ": the port cannot be opened (" + s.LinkPort.errorText() + ")");
        return finish(c, kLinkFailed);
    }
    if (c.o.json) c.io.out << surveyJson(found) << std::flush;
    // Finding nothing without an interruption is a link failure. The "no meter answered" note is
    // left out when collisions were counted, because each collision was already told and shows
    // that something did answer.
    if (found.empty() && !c.interrupted) {
        if (outcome.collisions == 0) say(c, "no meter answered");
        return finish(c, kLinkFailed);
    }
    return finish(c, kOk);
}

} // namespace cli
