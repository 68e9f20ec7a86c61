#pragma once

// The bus survey: asks each address of a bus who is there, at one rate or at
// every rate in turn, and reports each meter that answers. No window:
// whoever shows it follows the addresses through the progress callbacks.
//
//   SurveyProgress progress;
//   progress.found = [&](int address) { list(s.meter); };
//   const SurveyOutcome outcome = survey(s, surveyPlan({}, kAllRates, 250'000), progress);
//   if (outcome.portFailed) tellWhy();

#include "session/Session.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace meterlink {

struct SurveyPlan {
    std::vector<int> addresses;      // 0-31, asked in this order
    std::vector<std::int16_t> rates; // baud indexes, tried in this order
    // The meter's time to answer each question, counted from the end of the
    // question on the line (at a low rate long after it was written).
    std::int64_t answerTimeUs = 2'000'000;
};

// The addresses (none: 0-31) at the rate of `baudIdx`, or at every rate
// from the highest down when it is kAllRates.
SurveyPlan surveyPlan(std::vector<int> addresses, std::int16_t baudIdx, std::int64_t answerTimeUs);

struct SurveyProgress {
    // Before each address is asked, with BaudIdx set to the rate tried:
    // the `index`-th (from 0) of `count` addresses at this rate.
    std::function<void(int address, std::size_t index, std::size_t count)> asking;
    // A meter answered at `address`: the session's meter (MeterAddrNum,
    // MeterAddr, MeterAddrShown, MeterType, MeterTypeName, MeterVersion,
    // HasVFCurve) and BaudIdx hold what it said.
    std::function<void(int address)> found;
    // Two meters answered at once at `address` (never said of address 0,
    // which every meter answers).
    std::function<void(int address)> collision;
    // Asked before each address: true ends the survey there.
    std::function<bool()> stopRequested;
};

struct SurveyOutcome {
    int found = 0;
    int collisions = 0;
    // The port could not be opened at a rate (PortFail set, BaudIdx that
    // rate): the survey ended there.
    bool portFailed = false;
    // Stopped, or the line went, before every address was asked.
    bool stopped = false;
};

// Surveys the bus on ComPort. At each rate the port is opened with RTS and
// DTR on, every address is woken first and waited for once (the wait is
// the meters', and starts when the last wake-up line has left the line),
// then each is asked for its address, version and family. Leaves the
// session's address as a multi-drop one and the port open; the link counts
// as busy throughout.
SurveyOutcome survey(session::Session& s, const SurveyPlan& plan,
                     const SurveyProgress& progress = {});

} // namespace meterlink
