/*
 * Reads the meters that share one port, on one session, until asked to stop. run is the only entry
 * point. It installs a port-fault handler, then makes a first open that identifies the meters. It
 * then loops: it streams (one streaming meter) or polls (a bus of polled meters) until the port
 * fails, then reconnects, and repeats. Each meter keeps its own MeterState in states_. use()
 * copies that state into the session's single meter slot before any exchange, and identify copies
 * it back. known_ marks meters whose identity has been read, and online_ marks what the sink was
 * last told. lost_ holds the most recent reason the port failed.
 */
#include "plant/PortReader.h"

#include "link/Identify.h"
#include "link/Protocol.h"
#include "link/Reconnect.h"
#include "link/Transport.h"
#include "readings/Acquisition.h"
#include "readings/EndCharacters.h"
#include "readings/ReadingPace.h"
#include "readings/ValueCommands.h"

#include <algorithm>
#include <utility>

namespace plant {

using meterlink::addressForms;
using meterlink::MeterIdentity;
using session::BusKind;

namespace {
// A reader looks at the stop request, the port and the turn this often.
constexpr std::int64_t kTurnUs = 250'000;
} // namespace

PortReader::PortReader(session::Session& s, std::vector<const InventoryMeter*> meters,
                       ReaderSink& sink)
    : s_(s), meters_(std::move(meters)), sink_(sink), states_(meters_.size()),
      known_(meters_.size(), false), online_(meters_.size(), false) {
    // Baud rate and bus type come from the first meter, which is enough because the inventory
    // checks require every meter on a port to share them. A rate missing from the list falls back
    // to index 5.
    const InventoryMeter& first = *meters_.front();
    const auto& rates = s_.settings.BaudList;
    const auto rate = std::find(rates.begin(), rates.end(), std::to_string(first.baud));
    s_.settings.BaudIdx = std::int16_t(rate == rates.end() ? 5 : rate - rates.begin());
    s_.link.HalfDuplex = first.bus == BusKind::Rs485Half;
    for (std::size_t i = 0; i < meters_.size(); ++i) {
        session::MeterState& m = states_[i];
        // Address 0 means a single meter with no multi-drop addressing. Otherwise the address
        // forms are worked out once here.
        m.MultiDrop = meters_[i]->address != 0;
        if (m.MultiDrop) {
            const meterlink::AddressForms f = addressForms(meters_[i]->address);
            m.MeterAddrNum = f.number;
            m.MeterAddr = f.command;
            m.MeterAddrShown = f.shown;
        }
    }
}

std::string PortReader::portName() const {
    // When settings.ComPort is nonzero the name is left empty; otherwise it is the port as the
    // inventory writes it.
    return s_.settings.ComPort != 0 ? std::string() : meters_.front()->port;
}

MeterIdentity PortReader::identityOf(std::size_t i) const {
    const session::MeterState& m = states_[i];
    MeterIdentity id;
    id.address = m.MeterAddrNum;
    id.family = m.MeterTypeName;
    // Leading spaces of the meter type name are dropped: "  DPM" becomes "DPM".
    id.family.erase(0, id.family.find_first_not_of(' '));
    id.familyCode = m.MeterType;
    id.version = m.MeterVersion;
    id.port = meters_[i]->port;
    id.baud = std::to_string(meters_[i]->baud);
    return id;
}

void PortReader::use(std::size_t i) {
    // This copy goes into the session only. Changes to s_.meter are kept only where identify
    // copies them back.
    s_.meter = states_[i];
}

void PortReader::setOnline(std::size_t i) {
    // The sink is told only when the meter goes from not online to online, not on every answer.
    if (online_[i]) return;
    online_[i] = true;
    sink_.online(*meters_[i], identityOf(i));
}

void PortReader::setLost(std::size_t i, const std::string& why) {
    // A known meter already marked offline is not reported twice. A meter never identified is
    // reported each time.
    if (!online_[i] && known_[i]) return; // told already
    online_[i] = false;
    sink_.reconnecting(*meters_[i], why);
}

bool PortReader::waitUntil(std::int64_t untilUs, bool forPort) {
    for (;;) {
        // Returns false on a stop request, or on a lost port when forPort is set. Each waiting
        // slice also calls sink_.turn().
        if (stopped() || (forPort && portGone())) return false;
        const std::int64_t now = s_.clock.nowUs();
        if (now >= untilUs) return true;
        s_.pump.waitUntil(std::min(untilUs, now + kTurnUs), nullptr);
        sink_.turn();
    }
}

// The meter at its address, woken and asked as Establish asks (no question
// to the operator). True when it answered; its identity is then kept.
bool PortReader::identify(std::size_t i) {
    use(i);
    auto& m = s_.meter;
    s_.link.CommFail = false;
    // A single meter is spoken to at address "0".
    if (!m.MultiDrop) m.MeterAddr = "0";
    {
        // The busy guard covers only the wake-up send, and it is released before the pause that
        // follows.
        meterlink::LinkBusy busy(s_);
        meterlink::sendWakeUp(s_);
    }
    if (!waitUntil(s_.clock.nowUs() + std::int64_t(meterlink::kWakeUpPauseMs) * 1000)) return false;
    {
        meterlink::LinkBusy busy(s_);
        // The prompt callbacks are removed during identification and restored afterwards, so
        // identifying never asks the operator anything.
        const auto choose = std::exchange(s_.chooseMeterTypeModal, nullptr);
        const auto offer = std::exchange(s_.offerMeterType, nullptr);
        meterlink::identifyAwake(s_);
        s_.chooseMeterTypeModal = choose;
        s_.offerMeterType = offer;
    }
    if (s_.link.CommFail || portGone()) return false;
    // The identified state is kept only after a clean answer with the port still present.
    states_[i] = s_.meter;
    known_[i] = true;
    setOnline(i);
    return true;
}

// The first time: the port opened and every meter identified; until the
// port opens and one meter answers, with the reconnect routine's pauses.
bool PortReader::openAndIdentify() {
    const meterlink::ReconnectPlan plan;
    // The attempt number sets the pause from the reconnect plan before the next try.
    for (int attempt = 1;; ++attempt) {
        if (stopped()) return false;
        lost_.clear();
        std::string why;
        if (meterlink::openPort(s_, true)) {
            s_.LinkPort.setDtr(true);
            bool any = false;
            // Each meter is tried in turn. One that does not answer is reported with its own
            // address, unless the port has gone or a stop was asked.
            for (std::size_t i = 0; i < meters_.size() && !portGone() && !stopped(); ++i)
                if (identify(i))
                    any = true;
                else if (!portGone() && !stopped())
                    setLost(i,
                            "no meter answered at address " + std::to_string(meters_[i]->address));
            // A single meter that answers is enough. The others are identified later, for example
            // at their next poll turn.
            if (any && !portGone()) return true;
            why = portGone() ? "the port was lost" : "no meter answered";
        } else {
            why = "the port cannot be opened (" + s_.LinkPort.errorText() + ")";
        }
        for (std::size_t i = 0; i < meters_.size(); ++i)
            if (!known_[i] && attempt == 1 && why.rfind("no meter", 0) != 0) setLost(i, why);
        // The port is closed before pausing, so the next attempt opens it fresh.
        if (s_.LinkPort.isOpen()) s_.LinkPort.close();
        if (!waitUntil(s_.clock.nowUs() + meterlink::reconnectPauseUs(plan, attempt), false))
            return false;
    }
}

// After the port was lost: every meter waits; the reconnect routine
// brings back the first one known, the others follow at their next turn.
bool PortReader::reconnectPort() {
    const std::string why = lost_.empty() ? "the port closed" : lost_;
    for (std::size_t i = 0; i < meters_.size(); ++i)
        setLost(i, "link lost (" + why + ")");
    std::size_t lead = 0;
    // The lead is the first meter whose identity was read. The reconnect routine works with its
    // state.
    while (lead < meters_.size() && !known_[lead])
        ++lead;
    meterlink::ReconnectPlan plan;
    plan.portName = portName();
    meterlink::ReconnectProgress progress;
    progress.stopRequested = [this] { return stopped(); };
    for (int round = 1; !stopped(); ++round) {
        lost_.clear();
        use(lead);
        // The reconnect runs with the lead meter's state loaded into the session.
        const meterlink::ReconnectOutcome outcome = meterlink::reconnect(s_, plan, progress);
        if (outcome.end == meterlink::ReconnectEnd::Resumed) {
            setOnline(lead);
            return true;
        }
        if (outcome.end == meterlink::ReconnectEnd::Cancelled) return false;
        // When a round fails, its words are reported for the lead meter. The longest planned pause
        // is waited out before the next round.
        sink_.reconnecting(*meters_[lead], outcome.words);
        waitUntil(s_.clock.nowUs() + plan.longestPauseUs, false);
    }
    return false;
}

void PortReader::readStream() {
    // Only the first meter is used, because a streaming meter has its port to itself.
    const InventoryMeter& m = *meters_.front();
    use(0);
    // The end characters must be read before streaming starts. On failure this method returns, and
    // run goes on to reconnect.
    if (!readings::readEndCharacters(s_)) {
        setLost(0, "the meter's end characters could not be read");
        return;
    }
    readings::Acquisition acq(s_, readings::Variant::Plot);
    readings::ReadingPace pace;
    // The callback captures the local pace and meter. It is cleared at the end of this method,
    // before they go out of scope.
    s_.readings.readingKept = [&](const std::string& reading) {
        pace.reading(s_.clock.nowUs());
        sink_.reading(m, s_.clock.localTime(), readings::recordedReading(s_, reading));
    };
    acq.open();
    acq.startLoop();
    pace.started(s_.clock.nowUs());
    // A meter that stops sending while its port stays open (powered off
    // behind a network serial server) is stopped and looked for again as
    // after a lost port: the same meter then has its output started again.
    bool stalled = false;
    // Each wait ends at the next slice or at the stall deadline, whichever comes first. The loop
    // ends on a stop request, a lost port, or a stall.
    while (waitUntil(std::min(s_.clock.nowUs() + kTurnUs, pace.stallAtUs())))
        if (s_.clock.nowUs() >= pace.stallAtUs()) {
            stalled = true;
            break;
        }
    acq.end();
    s_.readings.readingKept = nullptr;
    // A stall is given as the loss reason, so reconnectPort reports it instead of "the port
    // closed".
    if (stalled) lost_ = pace.stalledWords();
}

void PortReader::pollBus() {
    // Every meter starts out due, so the first pass polls them all at once.
    std::vector<std::int64_t> due(meters_.size(), s_.clock.nowUs());
    while (!stopped() && !portGone()) {
        for (std::size_t i = 0; i < meters_.size() && !stopped() && !portGone(); ++i) {
            const std::int64_t now = s_.clock.nowUs();
            if (now < due[i]) continue;
            // The poll period in microseconds: 5 s gives 5,000,000.
            const std::int64_t every = std::int64_t(meters_[i]->pollSeconds * 1e6);
            due[i] += every;
            // For example, with due at 10 s, a period of 5 s and now at 17 s, the next due time is
            // 15 s, which has passed, so it becomes 22 s.
            if (due[i] <= now) due[i] = now + every; // late: the missed turns are not made up
            // A meter without a known identity is identified at its turn instead of polled. Its
            // first reading comes at the next turn.
            if (!known_[i]) {
                identify(i);
                continue;
            }
            use(i);
            bool answered = false;
            {
                meterlink::LinkBusy busy(s_);
                answered = meterlink::ask(
                    s_, readings::valueCommand(readings::ValueKind::Latest, s_.meter.family()));
            }
            if (answered) {
                setOnline(i);
                // The reply text is passed on as the reading.
                sink_.reading(*meters_[i], s_.clock.localTime(), s_.link.RcvStr);
            } else if (!portGone()) {
                setLost(i, "no answer to " + s_.link.SendStr);
                // known_ is cleared after setLost. This ordering means the loss is reported once.
                known_[i] = false; // identified again at its next turn
            }
        }
        if (portGone()) break;
        // Sleeps until the earliest due meter.
        waitUntil(*std::min_element(due.begin(), due.end()));
    }
}

void PortReader::run(const std::function<bool()>& stopAsked) {
    stopAsked_ = stopAsked;
    // The handler records the reason and wakes the pump, so a wait in progress ends early.
    s_.LinkPort.setFaultHandler([this](const std::string& why) {
        lost_ = why;
        s_.pump.wakeUp();
    });
    if (openAndIdentify()) {
        // The read mode of the first meter decides for the port. A streaming meter is always
        // alone, so a polled port has only polled meters.
        const bool stream = meters_.front()->read == ReadMode::Stream;
        while (!stopped()) {
            if (stream)
                readStream();
            else
                pollBus();
            if (stopped() || !reconnectPort()) break;
        }
    }
    // The handler captures `this`, so it is removed before the link is closed.
    s_.LinkPort.setFaultHandler(nullptr);
    meterlink::CloseLink(s_);
}

} // namespace plant
