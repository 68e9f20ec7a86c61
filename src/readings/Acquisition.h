#pragma once

// The one owner of the meter's continuous output while a reading window is
// open. It starts the output (A0), switches RTS off and holds the link busy
// (menu commands that talk to the meter are refused meanwhile), reads the
// port whenever the port reports data (no polling, no waiting of its own),
// cuts the text into readings and hands each one to the window that
// subscribed. End stops the output (A1) and gives the link back.
//
// A List or Display window:
//     Acquisition acq(s, readings::Variant::List);
//     acq.subscribe([&](const std::string& r) { ListPutRdg(r); },
//                   [&](const std::string& sample) { sizeGrid(sample); });
//     acq.open();       // on activation: A0, RTS off, link held
//     acq.startLoop();  // end characters from the setup, synchronise
//     ... acq.pause(); acq.resume(); ...
//     acq.end();        // End: A1, link free (also done by the destructor)
//
// A Plot or Graph window opens on activation and starts the loop when the
// operator confirms the scale (startLoop() again replaces a running loop);
// setPaused(true) while the scale is being entered; stopLoop() when a
// reading has no value (the link stays held, the output keeps coming and is
// thrown away until startLoop()).
//
// Besides the window, whoever listens on the session (readings.readingKept:
// a recording) gets every whole reading the meter sent while not paused,
// without its end character, markers as the window shows them: the ones
// the window's rule drops too, and the List's and Display's sample.
//
// Readings are handed on from the event loop, one per arrival at most;
// a handler may call pause(), resume(), stopLoop(), startLoop() or end().
// It must not destroy the Acquisition itself (close the window with
// deleteLater semantics instead).

#include "readings/ReadingCutter.h"
#include "session/Session.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace meterlink {
class LinkBusy;
} // namespace meterlink

namespace readings {

class Acquisition {
  public:
    using ReadingHandler = std::function<void(const std::string& reading)>;

    Acquisition(session::Session& s, Variant variant);
    ~Acquisition(); // end() if still open
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

    // `onReading` receives every reading the cutting rule keeps while not
    // paused: with its end character (List, Display) or without (Plot,
    // Graph), the markers already substituted where the window's variant
    // asks for them. `onSample` receives the sample of the second
    // synchronisation step (List, Display), without end character or
    // markers.
    void subscribe(ReadingHandler onReading, ReadingHandler onSample = {});

    // Activation: holds the link, sends the start command and switches RTS
    // off; from now on arriving text is read (and thrown away until
    // startLoop()).
    void open();
    // Starts the loop afresh: end characters from the setup image
    // (RdgSep, RdgSep2), RdgPause off, synchronisation from its first step,
    // what waits at the port and RdgBuf thrown away.
    void startLoop();
    // The loop ends; arriving text is thrown away until startLoop().
    void stopLoop();

    // RdgPause: while set, every pass flushes and no reading is handed on.
    void setPaused(bool paused);
    void pause() { setPaused(true); }
    // Continue: RdgPause off and the start command again. The loop does not
    // synchronise again, so the first reading may be the tail of one.
    void resume();
    // Sends the start command (RTS as the transport leaves it).
    void sendStart();

    // End: the stop command (unless the port is gone), the link free, no
    // more readings. Does nothing the second time.
    void end();

    // The port closed under the open acquisition: `lost` runs once a loss,
    // from the port's notification. Nothing is read from then on and the
    // link stays held, until restart() or end().
    void onPortLost(std::function<void()> lost) { lostHandler_ = std::move(lost); }
    bool portLost() const { return lost_; }
    // The link is back with the same meter: the output starts again as
    // open() started it, and a loop that ran synchronises afresh (the meter
    // may be in the middle of a reading). A pause stays as it was.
    void restart();

    bool isOpen() const { return open_; }
    bool looping() const { return looping_; }
    bool paused() const;
    Variant variant() const { return variant_; }
    // Readings handed to the window since open().
    long readingsHanded() const { return handed_; }
    const ReadingCutter& cutter() const { return cutter_; }

  private:
    void onData();
    void lose();
    // One pass of the cutting rule over `chunk` (nothing: over what waits).
    void pass(std::string_view chunk);
    void cancelAgain();
    // The session's listener gets `reading` (a whole reading with its end
    // character, before markers).
    void tellListener(const std::string& reading);
    void flushPort();
    // Tells the port how many bytes to gather before it wakes us, while
    // readings are being handed on: once a reading has begun, the rest of
    // it, as long as the readings before; between readings, the whole next
    // one when the meter sends them back to back, else its first byte.
    // Every byte while synchronising, paused or our own command goes out.
    // A reading that ends sooner than the ones before must not wait for
    // the next one's bytes: a timer gives the port back to every byte a
    // few character times after the rest was due.
    void setThreshold();
    void restOverdue();
    // Learns how late the line brings the bytes it was due to bring by now
    // (`got`: what this pass read), so the timer above allows for it.
    void noteLag(std::size_t got);
    // Learns from a pass whether the meter sends its readings back to back.
    // `between`: no reading was under way before this chunk.
    void noteStreamPace(std::string_view chunk, bool between);
    // Milliseconds the line takes for `chars` characters, rounded up.
    int lineMs(std::size_t chars) const;

    session::Session& s_;
    Variant variant_;
    ReadingCutter cutter_;
    ReadingHandler onReading_;
    ReadingHandler onSample_;
    std::unique_ptr<meterlink::LinkBusy> busy_;
    int subscription_ = 0;
    bool open_ = false;
    bool looping_ = false;
    bool sending_ = false; // our own command is going out: leave the port to the transport
    bool lost_ = false;    // the port closed under us; nothing is read until restart()
    std::function<void()> lostHandler_;
    bool markers_ = false;
    long handed_ = 0;
    int overdueTimer_ = 0; // runs while the port waits for the rest of a reading
    int againTimer_ = 0;   // a pass over a whole reading that waits
    // The meter sends its readings back to back (the next begins within a
    // few character times of the last one's end), so the port may gather a
    // whole reading before it wakes us: one wake-up a reading.
    bool backToBack_ = false;
    bool overdueBetween_ = false; // the timer ran out before the next reading was whole
    std::int64_t endCharUs_ = 0;  // when a pass last left no reading under way
    std::size_t wanted_ = 1;      // the count the port was last asked for
    std::int64_t dueUs_ = 0;      // when the line will have brought it
    std::int64_t lagUs_ = 0;      // how late the line has been bringing counts lately
};

} // namespace readings
