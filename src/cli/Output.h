#pragma once

// How meterctl writes what it found: text for people, JSON for scripts.
// Pure functions on plain records; texts from the meter are bytes and pass
// unchanged into text, and as Latin-1 into JSON. Its CSV (a memory table,
// the captured readings) is the program's own, written by memory/TableText
// and readings/ReadingRecorder.

#include "session/CellTable.h"

#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace cli {

// One meter as identification left it.
struct MeterIdentity {
    int address = 0;
    std::string family;            // "DPM", "Counter Transmitter", ...; empty when unknown
    int familyCode = 0;            // as reported, 1 DPM, 2 weight meter, 3 counter, ...
    int version = 0;               // the firmware version byte
    std::optional<int> boardClass; // DPM and weight meter
    std::optional<bool> vfCurve;   // counters: the VF custom-curve memory
    std::string port;              // "2" or a device path
    std::string baud;              // "9600"
};

struct PortEntry {
    int number = 0;
    std::string device; // empty: the number stands for no device here
    bool present = false;
};

// One location whose word differs between a memory-image file and the meter.
struct Difference {
    int location = 0;
    std::string names; // the named cells its differing digits fill, or "location 4A"
    std::string fileWord;
    std::string meterWord;
};

// Bytes as a JSON string (each byte a Latin-1 character); `utf8`: the text
// is UTF-8 (an inventory's), its characters passed on as they are.
std::string jsonString(const std::string& bytes, bool utf8 = false);
// "hh" upper-case hex of a byte.
std::string hexByte(int v);

std::string identityText(const MeterIdentity& m);
std::string identityJson(const MeterIdentity& m);
// One survey line: address, family, version, rate, tab-separated.
std::string surveyLine(const MeterIdentity& m);
std::string surveyJson(const std::vector<MeterIdentity>& meters);
std::string portsText(const std::vector<PortEntry>& ports);
std::string portsJson(const std::vector<PortEntry>& ports);
// "15L S/C TYPE  file 0200  meter 0240" a line.
std::string differencesText(const std::vector<Difference>& d);
std::string differencesJson(const std::vector<Difference>& d);

// The memory table as the window shows it: rows of the four 18-character
// cells, blanks at the end of a row dropped, rows without text left out.
std::string tableText(const session::CellTable& t);

// Standard output as the subcommands write it: everything passes on to
// `to` (std::cout's buffer), and the first write or flush that fails (a
// full disk, a closed pipe) is kept with its reason, so the run ends with
// exit code 4 rather than success.
class CheckedOutput : public std::streambuf {
  public:
    explicit CheckedOutput(std::streambuf* to) : to_(to) {}
    bool failed() const { return failed_; }
    const std::string& reason() const { return reason_; }

  protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    int fail();

    std::streambuf* to_;
    bool failed_ = false;
    std::string reason_;
};

// The exit code once a subcommand is done: its output is flushed, and when
// any of it could not be written that is told on `err` and a success (or
// compare's differences, which nobody got to see) becomes exit code 4.
// Other failures keep their own code.
int settleOutput(std::ostream& out, std::ostream& err, int code);

// Standard error with a progress line on a terminal: the progress text is
// drawn in place on the last line, and whatever else is written to the
// stream (a message, a question) first wipes it, so nothing lands beside
// it or under it; the next progress text draws it again.
class StatusOutput : public std::streambuf {
  public:
    explicit StatusOutput(std::streambuf* to) : to_(to) {}
    // Draws `text` as the progress line ("\r", the text, erase to the end).
    void showProgress(const std::string& text);
    // Wipes the progress line when one is shown.
    void wipeProgress();
    bool progressShown() const { return shown_; }

  protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override { return to_->pubsync(); }

  private:
    std::streambuf* to_;
    bool shown_ = false;
};

} // namespace cli
