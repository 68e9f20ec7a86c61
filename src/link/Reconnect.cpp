#include "link/Reconnect.h"

#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Transport.h"

#include <algorithm>
#include <utility>

namespace meterlink {

using session::Family;
using session::MeterState;
using session::Session;

namespace {

using StopAsked = std::function<bool()>;

// However the plan is set, attempts never follow each other without a
// wait on the event loop: a port that fails at once would spin.
constexpr std::int64_t kShortestPauseUs = 1000;

// Identification asks the operator nothing while the link is being
// resumed: whether the meter is the one that was lost is decided here, and
// a meter-type window popping up under a reading window would not fit what
// the operator is doing.
class QuietIdentification {
  public:
    explicit QuietIdentification(Session& s)
        : s_(s), choose_(std::exchange(s.chooseMeterTypeModal, nullptr)),
          offer_(std::exchange(s.offerMeterType, nullptr)) {}
    ~QuietIdentification() {
        s_.chooseMeterTypeModal = std::move(choose_);
        s_.offerMeterType = std::move(offer_);
    }
    QuietIdentification(const QuietIdentification&) = delete;
    QuietIdentification& operator=(const QuietIdentification&) = delete;

  private:
    Session& s_;
    std::function<void()> choose_;
    std::function<void()> offer_;
};

// Waits until `untilUs` with the windows live; false, at once, when a stop
// is asked for (whoever asks wakes the pump).
bool pauseUnlessStopped(Session& s, std::int64_t untilUs, const StopAsked& stop) {
    for (;;) {
        if (stop()) return false;
        if (s.clock.nowUs() >= untilUs) return true;
        s.pump.waitUntil(untilUs, nullptr);
    }
}

std::string familyWords(const MeterState& m) {
    switch (m.family()) {
    case Family::Dpm:
        return "DPM";
    case Family::WeightMeter:
        return "weight meter";
    case Family::Counter:
        return "counter";
    default:
        return "meter of unknown type";
    }
}

std::string described(const MeterState& m, bool withVersion) {
    std::string t = familyWords(m) + " at address " + std::to_string(m.MeterAddrNum);
    if (withVersion) t += " with version " + hex2(unsigned(m.MeterVersion));
    return t;
}

// What tells one meter from another: what identification reports.
bool sameMeter(const MeterState& a, const MeterState& b) {
    return a.family() == b.family() && a.MeterAddrNum == b.MeterAddrNum &&
           a.MeterVersion == b.MeterVersion;
}

enum class Step { Resumed, Failed, OtherMeter, Cancelled };

struct Tried {
    Step step;
    std::string why;
};

// One attempt: the port opened as Establish left it set, the meter woken
// and identified at the address of the one that was lost.
Tried attemptOnce(Session& s, const MeterState& lost, const std::string& port,
                  const StopAsked& stop) {
    auto& m = s.meter;
    m = lost; // an earlier attempt's answers are not the meter we look for
    m.PortFail = false;
    s.link.CommFail = false;
    if (!openPort(s, true)) {
        const std::string why = s.LinkPort.errorText();
        return {Step::Failed, port + " cannot be opened" + (why.empty() ? "" : ": " + why)};
    }
    if (stop()) return {Step::Cancelled, "cancelled"};
    s.LinkPort.setDtr(true);
    if (!m.MultiDrop) m.MeterAddr = "0";
    sendWakeUp(s);
    if (!pauseUnlessStopped(s, s.clock.nowUs() + std::int64_t(kWakeUpPauseMs) * 1000, stop))
        return {Step::Cancelled, "cancelled"};
    {
        QuietIdentification quiet(s);
        identifyAwake(s);
    }
    if (stop()) return {Step::Cancelled, "cancelled"};
    if (!s.LinkPort.isOpen()) return {Step::Failed, port + " was lost again"};
    if (s.link.CommFail) return {Step::Failed, "no meter answered on " + port};
    if (!sameMeter(m, lost)) {
        // The version is named only where it is all that differs.
        const bool byVersion = m.family() == lost.family() && m.MeterAddrNum == lost.MeterAddrNum;
        return {Step::OtherMeter, "the meter on " + port + " is now a " + described(m, byVersion) +
                                      ", not the " + described(lost, byVersion) + ": not resumed"};
    }
    return {Step::Resumed, ""};
}

} // namespace

std::int64_t reconnectPauseUs(const ReconnectPlan& plan, int attempt) {
    std::int64_t pause = std::max(plan.firstPauseUs, kShortestPauseUs);
    // Doubling stops at the longest pause, however many attempts were made.
    for (int i = 1; i < attempt && pause < plan.longestPauseUs; ++i)
        pause *= 2;
    return std::max(std::min(pause, plan.longestPauseUs), kShortestPauseUs);
}

ReconnectOutcome reconnect(Session& s, const ReconnectPlan& plan,
                           const ReconnectProgress& progress) {
    LinkBusy busy(s);
    const MeterState lost = s.meter;
    const std::string port =
        plan.portName.empty() ? "Com " + std::to_string(s.settings.ComPort) : plan.portName;
    const StopAsked stop = [&] {
        return linkEnding(s) || (progress.stopRequested && progress.stopRequested());
    };
    const std::int64_t startUs = s.clock.nowUs();

    ReconnectOutcome outcome;
    const auto finish = [&](ReconnectEnd end, std::string words) {
        outcome.end = end;
        outcome.words = std::move(words);
        // Whatever the attempts heard, the link still stands for the meter
        // that was lost.
        s.meter = lost;
        if (end == ReconnectEnd::Resumed) {
            s.meter.PortFail = false;
            s.link.CommFail = false;
        } else {
            // Closed as it is: what is owed to the lost meter is not sent to
            // whatever answered instead.
            if (s.LinkPort.isOpen()) s.LinkPort.close();
            s.link.CommFail = true;
        }
        return outcome;
    };
    const auto told = [&](int n, const std::string& why, std::int64_t pauseUs) {
        if (progress.attempted) progress.attempted({n, why, pauseUs});
    };
    const std::string cancelled = "reconnecting to " + port + " was cancelled: not resumed";

    for (;;) {
        if (stop()) return finish(ReconnectEnd::Cancelled, cancelled);
        const int n = ++outcome.attempts;
        if (progress.attempting) progress.attempting(n);
        const Tried tried = attemptOnce(s, lost, port, stop);
        switch (tried.step) {
        case Step::Resumed:
            told(n, "", 0);
            return finish(ReconnectEnd::Resumed, "");
        case Step::OtherMeter:
            told(n, tried.why, 0);
            return finish(ReconnectEnd::OtherMeter, tried.why);
        case Step::Cancelled:
            told(n, tried.why, 0);
            return finish(ReconnectEnd::Cancelled, cancelled);
        case Step::Failed:
            break;
        }
        // The port stays closed through the pause.
        if (s.LinkPort.isOpen()) s.LinkPort.close();

        const std::int64_t now = s.clock.nowUs();
        std::int64_t pauseUs = reconnectPauseUs(plan, n);
        if (plan.limitUs > 0) {
            const std::int64_t endUs = startUs + plan.limitUs;
            if (now >= endUs) {
                told(n, tried.why, 0);
                const std::string times = n == 1 ? "1 attempt" : std::to_string(n) + " attempts";
                return finish(ReconnectEnd::GaveUp, "gave up reconnecting to " + port + " after " +
                                                        times + ": " + tried.why);
            }
            pauseUs = std::min(pauseUs, endUs - now);
        }
        told(n, tried.why, pauseUs);
        if (!pauseUnlessStopped(s, now + pauseUs, stop))
            return finish(ReconnectEnd::Cancelled, cancelled);
    }
}

} // namespace meterlink
