#pragma once

// Faults of the line between the program and the simulated meter, as pass-
// through wrappers around a FakePeer. Commands are named as whole lines
// without their carriage return ("*0XU1D").

#include "PassThroughLine.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

inline std::string lineOf(const std::string& bytes) {
    std::string line = bytes;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Loses the commands named in `lose` on their way to the meter (the meter
// never hears them), passing everything else through.
class LossyLine : public PassThroughLine {
  public:
    using PassThroughLine::PassThroughLine;
    std::set<std::string> lose;
    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override {
        if (lose.count(lineOf(bytes))) return;
        inner_.fromHost(bytes, atUs, baud, rts);
    }
};

// Puts junk on the line: in front of the meter's answer to a command
// (`before`, or `beforeEvery` for every command), or as the only answer to
// a command the meter then never hears (`instead`; the junk arrives 20 ms
// after the command, with its carriage return).
class JunkLine : public PassThroughLine {
  public:
    using PassThroughLine::PassThroughLine;
    std::map<std::string, std::string> before;
    std::string beforeEvery;
    std::map<std::string, std::string> instead;

    void fromHost(const std::string& bytes, std::int64_t atUs, int baud, bool rts) override {
        const std::string line = lineOf(bytes);
        if (auto it = instead.find(line); it != instead.end()) {
            own_.push_back({atUs + 20'000, it->second + "\r"});
            return;
        }
        if (auto it = before.find(line); it != before.end())
            pending_ = it->second;
        else
            pending_ = beforeEvery;
        inner_.fromHost(bytes, atUs, baud, rts);
    }
    std::string toHost(std::int64_t nowUs) override {
        std::string out;
        while (!own_.empty() && own_.front().first <= nowUs) {
            out += own_.front().second;
            own_.pop_front();
        }
        std::string answer = inner_.toHost(nowUs);
        if (!answer.empty() && !pending_.empty()) {
            answer = pending_ + answer;
            pending_.clear();
        }
        return out + answer;
    }
    std::optional<std::int64_t> nextToHostUs(std::int64_t nowUs) override {
        std::optional<std::int64_t> next = inner_.nextToHostUs(nowUs);
        if (!own_.empty()) {
            const std::int64_t mine = std::max(own_.front().first, nowUs);
            if (!next || mine < *next) next = mine;
        }
        return next;
    }

  private:
    std::string pending_;
    std::deque<std::pair<std::int64_t, std::string>> own_;
};
