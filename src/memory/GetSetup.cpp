#include "memory/GetSetup.h"

#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/SetupImage.h"

#include <cctype>

namespace memory {

using namespace meterlink;
using session::Milestone;
using session::Session;

const char* const kGetSetupFailure = "Failed to Get data, check connections and restart program.";
const char* const kGetSetupSuccess = "Getting data from the DPM.  Data received O.K.";
const char* const kGetSetupConfigUnsure =
    "Failed to Get data: the meter may hold a changed configuration word (location 15). "
    "Check connections, then run Get Setup again.";

namespace {

// The first read's answer: 30 words, four hex digits each.
constexpr size_t kFirstAnswerDigits = 120;
// Location 15 (CONFIG, then S/C TYPE) in the first answer.
constexpr size_t kConfigAt = 32;
// OPTIONS (11H) in the image.
constexpr size_t kOptionsAt = 48;

// Asks and takes the answer only when every character of it is a hex
// digit: a reply with junk in it is no answer.
bool askHex(Session& s, const std::string& command) {
    return ask(s, command) && isHex(s.link.RcvStr);
}

// A one-byte read: only the first two characters are used, and they must
// be a whole byte.
bool askByte(Session& s, const std::string& command) {
    return ask(s, command) && s.link.RcvStr.size() >= 2 &&
           isHex(std::string_view(s.link.RcvStr).substr(0, 2));
}

class Hourglass {
  public:
    explicit Hourglass(GetSetupView& view) : view_(view) { view_.setBusy(true); }
    ~Hourglass() { view_.setBusy(false); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

  private:
    GetSetupView& view_;
};

enum class Probe { Done, Failed, WordUnsure };

bool sameHex(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Writes the configuration word with CONFIG's upper digit set to 1, lets the
// meter take it into RAM, then writes the stored word back and reads it
// once more: a meter that left the bus in between would keep the probe
// word without anyone knowing. `stored` is four hex digits from the meter.
Probe configurationProbe(Session& s, const std::string& stored) {
    // From the probe write on, the stored word is owed to the meter: should
    // the program end before it goes back, closing the link sends it.
    armUndo(s, "W115" + stored);
    // Cut short: when the program is ending, closing the link sends the
    // stored word back; when the port is gone, nothing can.
    const auto cut = [&s] { return linkEnding(s) ? Probe::Failed : Probe::WordUnsure; };
    send(s, "W1151" + stored.substr(1));
    if (!pauseOnLine(s, 1.0)) return cut();  // nothing more can go out
    const bool answered = askHex(s, "G1DE"); // its value is not used
    if (lineGone(s)) return cut();
    if (!pauseOnLine(s, 0.3)) return cut();
    // The meter must not keep the probe word, whatever G1DE did.
    send(s, "W115" + stored);
    if (!pauseOnLine(s, 1.0)) return cut();
    // Until the meter shows it holds the stored word again, the write back
    // stays owed: closing the link sends it once more.
    if (!askHex(s, "X115") || !sameHex(s.link.RcvStr, stored)) return Probe::WordUnsure;
    undone(s);
    return answered ? Probe::Done : Probe::Failed;
}

} // namespace

bool getSetup(Session& s, GetSetupView& view) {
    LinkBusy busy(s);
    Hourglass hourglass(view);
    auto status = [&](const std::string& caption, std::uint32_t colour) {
        view.showStatus(caption, colour);
        s.pump.yieldOnce(); // let the status repaint before the next wait
    };
    auto fail = [&] {
        status(kGetSetupFailure, s.colours.ClrRed);
        return false;
    };
    status("Getting data from the " + s.meter.MeterTypeName, s.colours.ClrGreen);

    if (!askHex(s, "XU1D")) return fail();
    const std::string first = s.link.RcvStr;
    s.memory.SetupImage = first;
    if (!pauseOnLine(s, 1.0)) return fail();

    if (!askHex(s, "X26D")) return fail();
    s.memory.SetupImage += s.link.RcvStr;
    if (!pauseOnLine(s, 1.0)) return fail();

    // The family found at identification and the meter's MTYPE byte stay as
    // they are: the tables and readings follow the meter that is really there.
    s.meter.MeterVersion = GetBits(s.memory, 7, 0, 121);

    // The meter's working option byte replaces the stored one.
    if (!askByte(s, "G130")) return fail();
    const std::string options = s.link.RcvStr.substr(0, 2);
    if (!pauseOnLine(s, 0.3)) return fail();
    std::string& image = s.memory.SetupImage;
    for (size_t i = 0; i < options.size() && kOptionsAt + i < image.size(); ++i)
        image[kOptionsAt + i] = options[i];

    // A shorter or longer first answer has shifted the words: the digits at
    // location 15's place are then not the configuration word, and writing
    // them back would change the meter's configuration. No probe then.
    if (first.size() == kFirstAnswerDigits) {
        switch (configurationProbe(s, first.substr(kConfigAt, 4))) {
        case Probe::Done:
            break;
        case Probe::Failed:
            return fail();
        case Probe::WordUnsure:
            status(kGetSetupConfigUnsure, s.colours.ClrRed);
            return false;
        }
    }

    status(kGetSetupSuccess, s.colours.ClrGreen);
    view.reached(Milestone::SetupRead);
    return true;
}

} // namespace memory
