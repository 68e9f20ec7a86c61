/*
 * Reads and writes the Telnet byte stream of a network serial line. Reader::feed is a state
 * machine whose state outlives each call, so a command split across two reads is still decoded. It
 * separates data from option verbs, bare commands and subnegotiations. The encoders build com-port
 * subnegotiations with every 255 byte doubled. Options tracks what each side has agreed to,
 * answers each change once and caps the answers for each option.
 */
#include "platform/Telnet.h"

namespace platform::telnet {

// Data and events come back in two separate lists, each in arrival order, so their interleaving
// within one call is not kept.
Fed Reader::feed(const std::string& bytes) {
    Fed out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                out.data += c;
            break;
        case State::Iac:
            if (b == IAC) {
                out.data += c; // a doubled IAC is one data byte 255
                state_ = State::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                // The option byte comes next, so the verb is held until then.
                verb_ = b;
                state_ = State::Verb;
            } else if (b == SB) {
                state_ = State::SbOption;
            } else {
                // NOP, go-ahead, data mark and the like: nothing to do for a
                // serial line, reported all the same.
                out.events.push_back({Event::Kind::Command, b, {}});
                state_ = State::Data;
            }
            break;
        case State::Verb: {
            const Event::Kind kind = verb_ == WILL   ? Event::Kind::Will
                                     : verb_ == WONT ? Event::Kind::Wont
                                     : verb_ == DO   ? Event::Kind::Do
                                                     : Event::Kind::Dont;
            out.events.push_back({kind, b, {}});
            state_ = State::Data;
            break;
        }
        case State::SbOption:
            // The first byte after SB names the option, and the payload starts empty for each
            // subnegotiation.
            sbOption_ = b;
            sbPayload_.clear();
            state_ = State::SbData;
            break;
        case State::SbData:
            // Bytes past kMostPayload are dropped, but the subnegotiation is still read up to its
            // IAC SE, so a long one cannot grow the buffer.
            if (b == IAC)
                state_ = State::SbIac;
            else if (sbPayload_.size() < kMostPayload)
                sbPayload_ += c;
            break;
        case State::SbIac:
            if (b == IAC) {
                if (sbPayload_.size() < kMostPayload) sbPayload_ += c;
                state_ = State::SbData;
            } else if (b == SE) {
                out.events.push_back({Event::Kind::Subnegotiation, sbOption_, sbPayload_});
                sbPayload_.clear();
                state_ = State::Data;
            } else {
                // A command inside a subnegotiation that does not end it: the
                // server broke off; keep what came as the subnegotiation and
                // read the command as if it stood alone.
                out.events.push_back({Event::Kind::Subnegotiation, sbOption_, sbPayload_});
                sbPayload_.clear();
                state_ = State::Iac;
                if (b == WILL || b == WONT || b == DO || b == DONT) {
                    verb_ = b;
                    state_ = State::Verb;
                } else if (b == SB) {
                    state_ = State::SbOption;
                } else {
                    out.events.push_back({Event::Kind::Command, b, {}});
                    state_ = State::Data;
                }
            }
            break;
        }
    }
    return out;
}

std::string escape(const std::string& data) {
    std::string out;
    out.reserve(data.size());
    for (const char c : data) {
        // Each byte 255 is sent twice so the far end reads it as data and not as a command.
        out += c;
        if (static_cast<unsigned char>(c) == IAC) out += c;
    }
    return out;
}

std::string option(unsigned char verb, unsigned char opt) {
    return {char(IAC), char(verb), char(opt)};
}

// IAC SB, the option, the command, the escaped value, IAC SE.
std::string comPort(unsigned char command, const std::string& value) {
    return std::string{char(IAC), char(SB), char(OptComPort), char(command)} + escape(value) +
           std::string{char(IAC), char(SE)};
}

std::string setBaudRate(std::uint32_t baud) {
    // Four bytes, most significant first: 9600 goes out as 0, 0, 37, 128.
    return comPort(SetBaudRate, {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)});
}

std::string setDataSize(unsigned char bits) {
    return comPort(SetDataSize, std::string(1, char(bits)));
}

std::string setParity(unsigned char parity) {
    return comPort(SetParity, std::string(1, char(parity)));
}

std::string setStopSize(unsigned char stopBits) {
    return comPort(SetStopSize, std::string(1, char(stopBits)));
}

std::string setControl(unsigned char control) {
    return comPort(SetControl, std::string(1, char(control)));
}

std::optional<std::uint32_t> baudRateAnswer(const Event& e) {
    // Only a com-port subnegotiation whose first byte is SetBaudRate plus ServerOffset, followed
    // by four value bytes, counts as the answer.
    if (e.kind != Event::Kind::Subnegotiation || e.option != OptComPort) return std::nullopt;
    if (e.payload.size() != 5 ||
        static_cast<unsigned char>(e.payload[0]) != ServerOffset + SetBaudRate)
        return std::nullopt;
    std::uint32_t baud = 0;
    // The reverse of setBaudRate: payload bytes 0, 0, 37, 128 give 9600.
    for (size_t i = 1; i < 5; ++i)
        baud = (baud << 8) | static_cast<unsigned char>(e.payload[i]);
    return baud;
}

// Options this end agrees to perform; a DO for any other is refused.
bool Options::weWill(unsigned char opt) {
    return opt == OptBinary || opt == OptSuppressGoAhead || opt == OptComPort;
}

bool Options::theyMay(unsigned char opt) {
    return opt == OptBinary || opt == OptSuppressGoAhead;
}

std::string Options::offer() {
    std::string out;
    for (const unsigned char opt : {OptBinary, OptSuppressGoAhead, OptComPort}) {
        ours_[opt] = true; // offered: a DO that follows is the answer, not a new request
        out += option(WILL, opt);
    }
    for (const unsigned char opt : {OptBinary, OptSuppressGoAhead}) {
        // Likewise, a WILL that follows a DO sent here is the answer to it.
        theirs_[opt] = true;
        out += option(DO, opt);
    }
    return out;
}

std::string Options::counted(unsigned char (&answered)[256], unsigned char opt, std::string wire) {
    // After kMostAnswers replies for an option, nothing more is sent, so two ends that keep
    // flipping it stop answering each other.
    if (answered[opt] >= kMostAnswers) return {};
    ++answered[opt];
    return wire;
}

std::string Options::answer(const Event& e) {
    const unsigned char opt = e.option;
    switch (e.kind) {
    case Event::Kind::Do:
        // comPort_ follows the server's DO and DONT even when the DO repeats a state already
        // agreed.
        if (opt == OptComPort) comPort_ = true;
        if (weWill(opt)) {
            // Already agreed: answering again would start a new exchange, so nothing is sent.
            if (ours_[opt]) return {};
            ours_[opt] = true;
            return counted(answeredOurs_, opt, option(WILL, opt));
        }
        // A refusal goes out once per option; repeated requests get no answer.
        if (refusedOurs_[opt]) return {};
        refusedOurs_[opt] = true;
        return counted(answeredOurs_, opt, option(WONT, opt));
    case Event::Kind::Dont:
        if (opt == OptComPort) comPort_ = false;
        // A DONT for an option not in force needs no reply.
        if (!ours_[opt]) return {};
        ours_[opt] = false;
        return counted(answeredOurs_, opt, option(WONT, opt));
    case Event::Kind::Will:
        if (theyMay(opt)) {
            if (theirs_[opt]) return {};
            theirs_[opt] = true;
            return counted(answeredTheirs_, opt, option(DO, opt));
        }
        if (refusedTheirs_[opt]) return {};
        refusedTheirs_[opt] = true;
        return counted(answeredTheirs_, opt, option(DONT, opt));
    case Event::Kind::Wont:
        if (!theirs_[opt]) return {};
        theirs_[opt] = false;
        return counted(answeredTheirs_, opt, option(DONT, opt));
    case Event::Kind::Subnegotiation:
    case Event::Kind::Command:
        return {};
    }
    return {};
}

} // namespace platform::telnet
