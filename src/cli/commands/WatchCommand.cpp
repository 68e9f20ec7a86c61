/*
 * Runs a watch over the meters of an inventory. It reads the inventory, then checks the broker
 * settings and that today's CSV files can be written, all before any port opens. With a broker, it
 * starts a client and a publisher thread. PortWorkers then runs readPort for each group of meters,
 * and each group's PortOutlet passes readings to the log, the broker and the day's files. The main
 * thread waits until Ctrl-C or a refused first connection, while SIGHUP only raises a counter that
 * each outlet checks on its own thread. The ending order is fixed: stop the readers and wait for
 * them, publish offline statuses, drain, then stop the publisher thread before the client.
 */
#include "cli/Commands.h"

#include "cli/TerminalDialogs.h"
#include "plant/BrokerMessages.h"
#include "plant/DailyReadingFile.h"
#include "plant/EventLog.h"
#include "plant/PortReader.h"
#include "plant/PortWorkers.h"
#include "plant/ReadingPublisher.h"
#include "platform/EndSignals.h"
#include "platform/MqttClient.h"
#include "platform/PortTargets.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"
#include "platform/TextFiles.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace cli {

using meterlink::MeterIdentity;
using plant::DailyReadingFile;
using plant::EventLog;
using plant::identityPayload;
using plant::InventoryMeter;
using plant::meterTopic;
using plant::MqttTarget;
using plant::readingPayload;
using plant::ReadingPublisher;

namespace {

// How long the end of the run waits for the broker to take what is queued.
constexpr int kDrainMs = 3000;

// An unset variable gives an empty string, so callers cannot tell it apart from one set to
// nothing.
std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The broker's address and credentials; the exit code when they cannot be
// had (0: fine, or no broker asked for).
int mqttSettings(Context& c, EventLog& log, std::optional<MqttTarget>& target,
                 platform::MqttSettings& settings) {
    // --mqtt wins over the environment, which is read only when the option is empty.
    const std::string url = c.o.mqttUrl.empty() ? envText("METERCTL_MQTT_URL") : c.o.mqttUrl;
    // At least one output is required; with neither a broker nor a CSV folder there is nothing to
    // send readings to.
    if (url.empty() && c.o.csvFolder.empty()) {
        log.say("give --mqtt URL (or METERCTL_MQTT_URL) or --csv DIR, or both");
        return kUsage;
    }
    // CSV-only run: target stays empty and settings untouched, and broker-only options are refused
    // rather than ignored.
    if (url.empty()) {
        if (!c.o.mqttCaFile.empty() || !c.o.mqttAuthFile.empty()) {
            log.say("--mqtt-ca and --mqtt-auth go with a broker (--mqtt)");
            return kUsage;
        }
        return kOk;
    }
    std::string why;
    // On failure parseMqttUrl leaves its reason in why, which becomes the message.
    target = plant::parseMqttUrl(url, why);
    if (!target) {
        log.say(why);
        return kUsage;
    }
    if (!c.o.mqttCaFile.empty() && !target->tls) {
        log.say("--mqtt-ca goes with an mqtts:// broker");
        return kUsage;
    }
    settings.host = target->host;
    settings.port = target->port;
    settings.tls = target->tls;
    settings.caFile = c.o.mqttCaFile;
    if (!c.o.mqttAuthFile.empty()) {
        const platform::FileRead read = platform::readTextFile(c.o.mqttAuthFile, 4096);
        if (read.status != platform::ReadStatus::Read) {
            log.say("cannot read the credentials file " +
                    platform::nameForMessage(c.o.mqttAuthFile));
            return kCannotStart;
        }
        // The first line is the user and the second the password; a missing line leaves that field
        // empty.
        std::istringstream lines(read.bytes);
        std::getline(lines, settings.user);
        std::getline(lines, settings.password);
        // Trailing carriage returns from CRLF files are dropped, so "user\r" becomes "user".
        for (std::string* t : {&settings.user, &settings.password})
            if (!t->empty() && t->back() == '\r') t->pop_back();
    } else {
        settings.user = envText("METERCTL_MQTT_USER");
        settings.password = envText("METERCTL_MQTT_PASSWORD");
    }
    // Held by the client alone from here on.
    ::unsetenv("METERCTL_MQTT_PASSWORD");
    return kOk;
}

// The same watch on the same machine always has the same client id, so its
// will's topic is its own and a restart takes it over.
std::string clientIdFor(const std::string& inventoryPath) {
    // The buffer is zeroed and gethostname gets one byte less, so the name ends in a NUL even when
    // cut short; on failure the host part is empty.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // When the path has no slash, find_last_of gives npos and npos + 1 wraps to 0, keeping the
    // whole path. The cut at the first dot then turns "conf/site.a.json" into "site".
    std::string stem = inventoryPath.substr(inventoryPath.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    std::string id = "meterctl-watch-" + std::string(host) + "-" + stem;
    // Every character but letters, digits, '-' and '_' becomes '_', e.g. host "box.local" gives
    // "meterctl-watch-box_local-site". The cast keeps isalnum defined for bytes above 127.
    for (char& ch : id)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') ch = '_';
    return id;
}

// Every CSV file of today can be written: told before any port opens.
int checkCsvFolder(Context& c, EventLog& log, const plant::Inventory& inv) {
    if (c.o.csvFolder.empty()) return kOk;
    for (const InventoryMeter& m : inv.meters) {
        // Names come from the current local time, so only today's files are tried. Any file that
        // cannot be opened for append stops the start with kCannotStart.
        const std::string name =
            DailyReadingFile::fileName(c.o.csvFolder, m.name, c.s.clock.localTime());
        if (!platform::appendOutputFile(name).file) {
            log.say("cannot write " + platform::nameForMessage(name) + " (" +
                    platform::appendOutputFile(name).errorText + ")");
            return kCannotStart;
        }
    }
    return kOk;
}

// What the watch shares with its port threads.
struct Shared {
    const Options& o;
    EventLog& log;
    // Set after the client is made; port threads only read it.
    ReadingPublisher* publisher; // null without a broker
    std::string prefix;
    // Set by the main thread at the end and polled by each PortReader through readPort's stop
    // predicate.
    std::atomic<bool> stop{false};
    // Only counted here; each PortOutlet compares it with its own last seen value in turn().
    std::atomic<int> reopenCount{0}; // SIGHUP
};

// One port's readings, told: the log, the broker, the day's CSV files.
class PortOutlet : public plant::ReaderSink {
  public:
    // seenReopens_ starts at the current count, so a hangup before this outlet existed causes no
    // reopen. Files exist only with a CSV folder, one per meter, keyed by pointers into the
    // inventory that runWatch keeps alive past every port thread.
    PortOutlet(Shared& shared, session::Session& s,
               const std::vector<const InventoryMeter*>& meters)
        : shared_(shared), seenReopens_(shared.reopenCount.load()) {
        if (!shared_.o.csvFolder.empty())
            for (const InventoryMeter* m : meters)
                files_.emplace(m, std::make_unique<DailyReadingFile>(s, shared_.o.csvFolder,
                                                                     m->name, shared_.log));
    }
    // Runs when readPort's inner block ends, so every file is closed before the pump is
    // unregistered.
    ~PortOutlet() override {
        for (auto& [m, f] : files_)
            f->close();
    }

    // Identity and status are published retained. A Back mark is written only if the meter was
    // marked lost, so the first online after start writes none.
    void online(const InventoryMeter& m, const MeterIdentity& id) override {
        shared_.log.say(m.name + ": online (" + (id.family.empty() ? "meter" : id.family) +
                        " at address " + std::to_string(id.address) + " on " + m.port + ")");
        if (auto* p = shared_.publisher) {
            p->retained(meterTopic(shared_.prefix, m.name, "identity"), identityPayload(id));
            p->retained(meterTopic(shared_.prefix, m.name, "status"), "online");
        }
        if (lost_.erase(&m))
            if (auto* f = file(m)) f->mark(readings::LinkMark::Back);
    }
    // Status is republished on every retry, but only the first retry in a run writes a Lost mark.
    // Three retries and then online give one Lost and one Back.
    void reconnecting(const InventoryMeter& m, const std::string& why) override {
        shared_.log.say(m.name + ": " + why + "; reconnecting");
        if (auto* p = shared_.publisher)
            p->retained(meterTopic(shared_.prefix, m.name, "status"), "reconnecting");
        if (lost_.insert(&m).second)
            if (auto* f = file(m)) f->mark(readings::LinkMark::Lost);
    }
    void reading(const InventoryMeter& m, const platform::LocalTime& when,
                 const std::string& reading) override {
        if (auto* p = shared_.publisher)
            p->reading(meterTopic(shared_.prefix, m.name, "reading"),
                       readingPayload(when, reading, m));
        // Null when no CSV folder was given, so the reading goes only to the broker.
        if (auto* f = file(m)) f->take(reading);
    }
    // Runs on the port's thread. Several hangups between two turns give a single reopen of every
    // file.
    void turn() override {
        const int reopens = shared_.reopenCount.load();
        if (reopens == seenReopens_) return;
        seenReopens_ = reopens;
        for (auto& [m, f] : files_)
            f->reopen();
    }

  private:
    DailyReadingFile* file(const InventoryMeter& m) {
        const auto it = files_.find(&m);
        return it == files_.end() ? nullptr : it->second.get();
    }

    Shared& shared_;
    int seenReopens_;
    std::map<const InventoryMeter*, std::unique_ptr<DailyReadingFile>> files_;
    // Meters reported reconnecting and not yet online again; it pairs each Lost mark with one Back
    // mark.
    std::set<const InventoryMeter*> lost_;
};

// The pumps of the port threads, so the main thread can end their waits.
class PortPumps {
  public:
    // Called from port threads while wakeAll runs on the main thread, so all access goes through
    // mutex_.
    void add(platform::QtEventPump* pump) {
        std::lock_guard<std::mutex> lock(mutex_);
        pumps_.insert(pump);
    }
    void remove(platform::QtEventPump* pump) {
        std::lock_guard<std::mutex> lock(mutex_);
        pumps_.erase(pump);
    }
    // From the main thread: ends the waits of every reader, which then
    // looks whether it should stop.
    void wakeAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Qt::QueuedConnection posts wakeUp to the thread that owns the pump, instead of calling
        // it from the main thread.
        for (platform::QtEventPump* pump : pumps_)
            QMetaObject::invokeMethod(
                pump, [pump] { pump->wakeUp(); }, Qt::QueuedConnection);
    }

  private:
    std::mutex mutex_;
    std::set<platform::QtEventPump*> pumps_;
};

// One port's meters, read in the port's own thread: its port, clock, event
// pump and session are made here, as they belong to the thread that made
// them.
void readPort(Shared& shared, PortPumps& pumps, const std::vector<const InventoryMeter*>& meters) {
    // Meters is never empty here, and all its meters share the first one's port.
    const std::string& port = meters.front()->port;
    // A port named by number uses the ports folder; any other name is handed to makePortFor as a
    // device.
    const std::optional<int> number = platform::portNumberIn(port);
    std::unique_ptr<platform::QtSerialPort> line =
        number ? std::make_unique<platform::QtSerialPort>(shared.o.portsFolder)
               : platform::makePortFor(port, shared.o.portsFolder);
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    // An empty answer stream and a non-interactive flag: a dialog raised in a port thread gets no
    // typed answer.
    std::istringstream noAnswers;
    TerminalDialogs dialogs{std::cerr, noAnswers, false};
    session::Session s{*line, clock, pump, dialogs};
    // A device path has no number, so ComPort becomes 0.
    s.settings.ComPort = std::int16_t(number ? *number : 0);
    // Registered before reading starts, so a wakeAll during the run reaches this pump's wait.
    pumps.add(&pump);
    {
        // The block ends the outlet and reader while the pump and session still exist; only then
        // is the pump removed.
        PortOutlet outlet(shared, s, meters);
        plant::PortReader reader(s, meters, outlet);
        reader.run([&shared] { return shared.stop.load(); });
    }
    pumps.remove(&pump);
}

} // namespace

int runWatch(Context& c) {
    EventLog log(c.io.err, "meterctl watch");
    plant::Inventory inv;
    try {
        // A bad inventory is a usage error and stops the run before anything else.
        inv = plant::readInventory(c.o.file);
    } catch (const plant::InventoryError& e) {
        log.say(e.what());
        return kUsage;
    }
    std::optional<MqttTarget> target;
    platform::MqttSettings settings;
    // Any non-zero code ends the run here, before a client or port exists.
    if (const int code = mqttSettings(c, log, target, settings)) return code;
    if (const int code = checkCsvFolder(c, log, inv)) return code;

    // The publisher stays null until the client is made; without a broker the prefix is empty.
    Shared shared{c.o, log, nullptr, target ? target->prefix : std::string()};
    std::unique_ptr<platform::MqttClient> client;
    std::unique_ptr<ReadingPublisher> publisher;
    std::thread publishing;
    std::string processTopic;
    if (target) {
        settings.clientId = clientIdFor(c.o.file);
        processTopic = target->prefix + "/watch/" + settings.clientId + "/status";
        // The broker publishes this offline status for the process if the connection ends without
        // the closing steps below.
        settings.will = {processTopic, "offline", 1, true};
        // The publisher's window of readings, and the states beside it.
        settings.inFlightMost = int(ReadingPublisher::kWindow + 2 * inv.meters.size() + 3);
        platform::MqttClientMade made = platform::makeMqttClient(settings);
        // The password is overwritten in place once the client has been made, whether or not that
        // succeeded.
        settings.password.assign(settings.password.size(), '\0');
        if (!made.client) {
            log.say(made.errorText);
            return kCannotStart;
        }
        client = std::move(made.client);
        publisher = std::make_unique<ReadingPublisher>(*client, target->prefix,
                                                       std::size_t(c.o.queue), log);
        shared.publisher = publisher.get();
        // Queued before the client starts, so online is among the first things sent once
        // connected.
        publisher->retained(processTopic, "online");
        ReadingPublisher* p = publisher.get();
        // The client's connected, lost and delivered events go straight to the publisher.
        client->start({[p] { p->connected(); },
                       [p](const std::string& why, bool refused) { p->lost(why, refused); },
                       [p](int id) { p->delivered(id); }});
        publishing = std::thread([p] { p->run(); });
    }

    bool ending = false;
    // Ctrl-C sets ending and wakes the main pump so the 250 ms wait returns at once.
    c.interrupts.setHandler([&] {
        ending = true;
        c.s.pump.wakeUp();
    });
    // The handler only logs and raises the counter; the files are reopened on the port threads at
    // their next turn().
    platform::HangUpSignal hangUp([&] {
        log.say("reopening the CSV files");
        ++shared.reopenCount;
    });

    PortPumps pumps;
    // The lambda captures shared and pumps by reference; both outlive ports, which is reset before
    // they go.
    auto ports = std::make_unique<plant::PortWorkers>(
        inv, [&shared, &pumps](const auto& meters) { readPort(shared, pumps, meters); });

    bool refused = false;
    while (!ending) {
        // Only a refusal before any connection ends the watch; the run exits with kCannotStart.
        if (publisher && publisher->refusedAtStart()) {
            log.say("cannot connect to the broker (" + publisher->refusal() + ")");
            refused = true;
            break;
        }
        // Waits at most 250 ms, so a refusal is noticed within a quarter second even without a
        // wake-up.
        c.s.pump.waitUntil(c.s.clock.nowUs() + 250'000, nullptr);
    }

    // The end: every reader stops its meters and closes its port, then
    // every status goes offline and what is queued goes to the broker.
    shared.stop = true;
    // Without the wake, readers stay in their pump waits and waitAll could hang until their
    // timeouts.
    pumps.wakeAll();
    ports->waitAll();
    ports.reset();
    if (publisher) {
        // Published only after every reader has ended, so no reading or reconnecting status can
        // follow offline.
        for (const InventoryMeter& m : inv.meters)
            publisher->retained(meterTopic(target->prefix, m.name, "status"), "offline");
        publisher->retained(processTopic, "offline");
        // Skipped when refused, since the broker never took a connection; otherwise at most
        // kDrainMs is waited.
        if (!refused && !publisher->drain(kDrainMs))
            log.say(std::to_string(publisher->queued()) +
                    " readings could not be handed to the broker before the end");
        // The publisher thread is stopped and joined before the client, because the thread's
        // publisher sends through that client.
        publisher->stop();
        publishing.join();
        client->stop();
    }
    log.say("ended");
    return refused ? kCannotStart : kOk;
}

} // namespace cli
