// The network serial server's stream: the same bytes give the same data
// and option traffic however the socket cuts them; what the program writes
// reads back as it was meant; the option bookkeeping answers only with
// option verbs.

#include "FuzzCheck.h"
#include "platform/Telnet.h"

#include <cstdint>
#include <string>

using namespace platform::telnet;

namespace {

Fed readAll(const std::string& bytes, std::size_t step) {
    Reader r;
    Fed all;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        Fed f = r.feed(bytes.substr(at, step));
        all.data += f.data;
        all.events.insert(all.events.end(), f.events.begin(), f.events.end());
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Fed whole = readAll(bytes, bytes.size() + 1);
    for (std::size_t step : {std::size_t{1}, std::size_t{2} + data[0] % 13}) {
        const Fed split = readAll(bytes, step);
        FUZZ_CHECK(split.data == whole.data);
        FUZZ_CHECK(split.events == whole.events);
    }
    FUZZ_CHECK(whole.data.size() <= bytes.size());

    // Our data, escaped, reads back as itself with no option traffic.
    const Fed echoed = readAll(escape(bytes), 1 + data[0] % 5);
    FUZZ_CHECK(echoed.data == bytes && echoed.events.empty());

    // A COM-PORT-OPTION subnegotiation carries any value whole.
    const unsigned char command = data[0] % (ServerOffset + SetModemStateMask + 1);
    const Fed sub = readAll(comPort(command, bytes), 3);
    FUZZ_CHECK(sub.data.empty() && sub.events.size() == 1);
    FUZZ_CHECK(sub.events[0].kind == Event::Kind::Subnegotiation);
    FUZZ_CHECK(sub.events[0].option == OptComPort);
    const std::string value = std::string(1, static_cast<char>(command)) + bytes;
    FUZZ_CHECK(sub.events[0].payload == value.substr(0, Reader::kMostPayload));

    // The answers to the server's traffic are option verbs only, and the
    // same traffic a second time changes nothing, so two sides never loop.
    Options options;
    const std::string offer = options.offer();
    bool onlyRequests = true;
    for (const Event& e : whole.events)
        onlyRequests = onlyRequests && e.kind != Event::Kind::Dont && e.kind != Event::Kind::Wont;
    for (int round = 0; round < 2; ++round) {
        std::string answers;
        for (const Event& e : whole.events)
            answers += options.answer(e);
        const Fed a = readAll(answers, answers.size() + 1);
        FUZZ_CHECK(a.data.empty());
        for (const Event& e : a.events)
            FUZZ_CHECK(e.kind == Event::Kind::Will || e.kind == Event::Kind::Wont ||
                       e.kind == Event::Kind::Do || e.kind == Event::Kind::Dont);
        if (round == 1 && onlyRequests)
            // Requests heard again are agreed already: only refusals repeat.
            for (const Event& e : a.events)
                FUZZ_CHECK(e.kind == Event::Kind::Wont || e.kind == Event::Kind::Dont);
    }
    (void)offer;
    return 0;
}
