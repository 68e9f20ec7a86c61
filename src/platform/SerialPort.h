#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// One serial port addressed by number, as the rest of the program sees it.
// Texts are bytes: every value 0-255 passes unchanged in both directions.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Opens port `portNumber` with a settings text such as "9600,n,8,1".
    // Returns false (and leaves errorText() set) when the port is missing,
    // busy or cannot take the settings; the port is then closed.
    virtual bool open(int portNumber, const std::string& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Modem lines. On a device that cannot switch them (a pseudo-terminal)
    // these are harmless no-ops.
    virtual void setRts(bool on) = 0;
    virtual void setDtr(bool on) = 0;

    virtual void write(const std::string& bytes) = 0;
    virtual std::string readAll() = 0;
    virtual int bytesWaiting() = 0;
    // Characters written but not yet on the line: the program's own buffer
    // and, where the platform can tell, the driver's output queue.
    virtual int bytesToWrite() = 0;
    // The rate the port is open at; 0 when closed or when it cannot tell.
    virtual int baudRate() const { return 0; }

    // The device a port number stands for, as shown to the operator.
    virtual std::string deviceFor(int portNumber) const = 0;
    virtual std::string errorText() const = 0;

    // Called once when the device goes away under an open port (adapter
    // pulled out, far end of a pseudo-terminal closed); the port is closed
    // by then.
    void setFaultHandler(std::function<void(const std::string&)> handler) {
        faultHandler_ = std::move(handler);
    }

    // Called from the event loop whenever new data has arrived or the port
    // has closed itself, so a reader can take what is waiting without
    // polling. Returns an id for removeDataReady().
    int onDataReady(std::function<void()> handler) {
        const int id = nextHandlerId_++;
        dataReady_.emplace(id, Handler{std::move(handler)});
        dataReadySubscribed();
        return id;
    }
    void removeDataReady(int id) {
        auto it = dataReady_.find(id);
        if (it == dataReady_.end()) return;
        // A handler running now is destroyed only once it has returned.
        if (notifying_ > 0)
            it->second.removed = true;
        else
            dataReady_.erase(it);
    }

    // A reader that knows how many bytes it still needs before the text
    // can be used (the rest of a reading of known length) asks to be
    // notified only once that many are waiting; 1: at every arrival. A hint
    // that saves waking the program for every byte on a device that hands
    // bytes over one at a time: a port may notify sooner, and a closing
    // port is notified regardless.
    virtual void setDataReadyThreshold(int bytes) { (void)bytes; }

    // The program is ending: an open() under way that waits on the event
    // loop (a network server's connect) gives up at once, and fails.
    // Elsewhere nothing to do.
    virtual void stopOpening() {}

  protected:
    void reportFault(const std::string& text) {
        if (faultHandler_) faultHandler_(text);
    }
    void notifyDataReady() {
        // A handler may subscribe or unsubscribe others (or itself) while
        // it runs: those subscribed meanwhile wait for the next arrival,
        // those removed meanwhile are skipped and erased afterwards. No
        // copy of the handlers is made: this runs for every arrival.
        const int last = nextHandlerId_ - 1;
        ++notifying_;
        for (auto it = dataReady_.begin(); it != dataReady_.end() && it->first <= last; ++it)
            if (!it->second.removed) it->second.fn();
        if (--notifying_ == 0)
            std::erase_if(dataReady_, [](const auto& entry) { return entry.second.removed; });
    }
    bool hasDataReadyHandlers() const {
        return std::any_of(dataReady_.begin(), dataReady_.end(),
                           [](const auto& entry) { return !entry.second.removed; });
    }
    // A new subscriber: an implementation may need to arm its notification.
    virtual void dataReadySubscribed() {}

  private:
    std::function<void(const std::string&)> faultHandler_;
    struct Handler {
        std::function<void()> fn;
        bool removed = false;
    };
    std::map<int, Handler> dataReady_;
    int nextHandlerId_ = 1;
    int notifying_ = 0;
};

// Splits "9600,n,8,1" into its baud rate; 0 when the text has no rate.
int baudFromSettings(const std::string& settings);

} // namespace platform
