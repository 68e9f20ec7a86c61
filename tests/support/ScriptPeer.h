#pragma once

// A meter on the far end of a FakeSerialPort that answers from a script:
// every command line heard is recorded with the port and rate it came on,
// and `answer` decides the reply (nothing: silence).

#include "FakeSerialPort.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ScriptPeer : public FakePeer {
  public:
    struct Heard {
        std::string line;
        int port;
        int baud;
        std::int64_t atUs;
    };

    explicit ScriptPeer(FakeSerialPort& port) : port_(port) { port_.setPeer(this); }
    ~ScriptPeer() override { port_.setPeer(nullptr); }

    std::function<std::optional<std::string>(const std::string& line)> answer;
    int onlyPort = -1; // answer only on this port (-1: any)
    int onlyBaud = -1; // answer only at this rate (-1: any)
    std::int64_t replyDelayUs = 20'000;
    std::vector<Heard> heard;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& h : heard)
            out.push_back(h.line);
        return out;
    }

    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool) override {
        partial_ += bytes;
        for (size_t end; (end = partial_.find('\r')) != std::string::npos;) {
            const std::string line = partial_.substr(0, end);
            partial_.erase(0, end + 1);
            heard.push_back({line, port_.portNumber(), baud, atUs});
            if (!answer) continue;
            if (onlyPort >= 0 && port_.portNumber() != onlyPort) continue;
            if (onlyBaud >= 0 && baud != onlyBaud) continue;
            if (auto reply = answer(line)) pending_.emplace(atUs + replyDelayUs, *reply);
        }
    }
    std::string toHost(std::int64_t nowUs) override {
        std::string out;
        while (!pending_.empty() && pending_.begin()->first <= nowUs) {
            out += pending_.begin()->second;
            pending_.erase(pending_.begin());
        }
        return out;
    }
    std::optional<std::int64_t> nextToHostUs(std::int64_t) override {
        if (pending_.empty()) return std::nullopt;
        return pending_.begin()->first;
    }

    // A meter at `address` (command character) of family `x16d` ("VVFF"),
    // answering "0" and its own address.
    static std::function<std::optional<std::string>(const std::string&)>
    meter(const std::string& addrHex, char addrChar, const std::string& x16d,
          const std::string& g12d = "00") {
        return [=](const std::string& line) -> std::optional<std::string> {
            if (line.size() < 3 || line[0] != '*') return std::nullopt;
            const char a = line[1];
            if (a != '0' && a != addrChar) return std::nullopt;
            const std::string cmd = line.substr(2);
            if (cmd == "J132") return addrHex + "\r";
            if (cmd == "X16D") return x16d + "\r";
            if (cmd == "G12D") return g12d + "\r";
            return std::nullopt;
        };
    }

  private:
    FakeSerialPort& port_;
    std::string partial_;
    std::multimap<std::int64_t, std::string> pending_;
};
