#pragma once

// The Telnet framing a network serial server speaks on its rfc2217:// ports,
// with the COM-PORT-OPTION that carries the serial settings: a pure reader
// that is fed the bytes as they come from the socket (in any pieces) and
// hands back the line's data bytes and the server's option traffic, the
// writers for what the program sends, and the option bookkeeping that
// answers the server. No sockets and no time here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::telnet {

// Telnet commands and options used here.
enum : unsigned char {
    SE = 240,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
};
enum : unsigned char {
    OptBinary = 0,
    OptEcho = 1,
    OptSuppressGoAhead = 3,
    OptComPort = 44,
};

// COM-PORT-OPTION commands, client to server; the server answers each with
// the same number plus 100.
enum : unsigned char {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    ServerOffset = 100,
};

// Values of SET-PARITY, SET-STOPSIZE and SET-CONTROL used here.
enum : unsigned char {
    ParityNone = 1,
    StopBitsOne = 1,
    ControlNoFlow = 1,
    ControlDtrOn = 8,
    ControlDtrOff = 9,
    ControlRtsOn = 11,
    ControlRtsOff = 12,
};

// One piece of option traffic from the server.
struct Event {
    enum class Kind { Will, Wont, Do, Dont, Subnegotiation, Command };
    Kind kind = Kind::Command;
    unsigned char option = 0; // the option, or the command byte for Kind::Command
    std::string payload;      // a subnegotiation's bytes after the option, unescaped

    bool operator==(const Event&) const = default;
};

// What one call of Reader::feed found: data bytes in order, and the option
// traffic in order (where the events fell between the data bytes does not
// matter to a serial line).
struct Fed {
    std::string data;
    std::vector<Event> events;
};

// Splits the server's stream into data and option traffic. Keeps what an
// unfinished command or subnegotiation has so far until the next feed.
class Reader {
  public:
    // The most of a subnegotiation's payload kept: a server that never ends
    // one (or sends a huge one) cannot make the reader hold more. The
    // longest a serial server has reason to send is a signature text.
    static constexpr std::size_t kMostPayload = 4096;

    Fed feed(const std::string& bytes);
    void reset() { *this = Reader{}; }

  private:
    enum class State { Data, Iac, Verb, SbOption, SbData, SbIac };
    State state_ = State::Data;
    unsigned char verb_ = 0;
    unsigned char sbOption_ = 0;
    std::string sbPayload_;
};

// Data for the line: every IAC doubled.
std::string escape(const std::string& data);
// IAC verb option.
std::string option(unsigned char verb, unsigned char option);
// IAC SB COM-PORT-OPTION command value... IAC SE, the value escaped.
std::string comPort(unsigned char command, const std::string& value);
std::string setBaudRate(std::uint32_t baud); // four bytes, high byte first
std::string setDataSize(unsigned char bits);
std::string setParity(unsigned char parity);
std::string setStopSize(unsigned char stopBits);
std::string setControl(unsigned char control);

// The server's answer to SET-BAUDRATE, when `e` is one.
std::optional<std::uint32_t> baudRateAnswer(const Event& e);

// The options both sides agree on. The program offers binary
// transmission both ways, to suppress go-ahead both ways, and the
// COM-PORT-OPTION; it refuses every other option, and answers a request
// only when it changes what is agreed (so two sides never loop). A refusal
// is said once per option and side: asked again, the answer stands. And a
// server that keeps switching an option on and off is followed only a few
// times: however many requests come, the answers stay a handful.
class Options {
  public:
    // What the program sends first, on connecting.
    std::string offer();
    // The answer to one event (empty when none is due).
    std::string answer(const Event& e);

    // The server agreed to take serial settings (DO COM-PORT-OPTION), or
    // refused them (DONT); neither yet: nullopt.
    std::optional<bool> comPortAgreed() const { return comPort_; }

    // The most answers given for one option on one side.
    static constexpr int kMostAnswers = 4;

  private:
    static bool weWill(unsigned char option);
    static bool theyMay(unsigned char option);
    // `wire` as the answer for `option` on one side, while that side has
    // answers left.
    static std::string counted(unsigned char (&answered)[256], unsigned char option,
                               std::string wire);
    // What each side has agreed to, by option.
    bool ours_[256] = {};
    bool theirs_[256] = {};
    // Options refused, by side: refused once, not again.
    bool refusedOurs_[256] = {};
    bool refusedTheirs_[256] = {};
    // Answers given, by option and side.
    unsigned char answeredOurs_[256] = {};
    unsigned char answeredTheirs_[256] = {};
    std::optional<bool> comPort_;
};

} // namespace platform::telnet
