// metersim: one or more simulated meters on a pseudo-terminal, linked as
// ports/COMn so the meter utility (or any serial program) can talk to them
// through its ordinary serial layer.

#include "MeterServer.h"
#include "MetersimOptions.h"
#include "install/Version.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const sim::ParsedOptions parsed =
        sim::parseMetersimOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.outcome) {
    case sim::ParsedOptions::Outcome::Help:
        std::fputs(sim::kMetersimHelp, stdout);
        return 0;
    case sim::ParsedOptions::Outcome::Version:
        std::printf("%s\n", install::versionText("metersim").c_str());
        return 0;
    case sim::ParsedOptions::Outcome::Error:
        std::fprintf(stderr, "metersim: %s\nTry metersim --help.\n", parsed.error.c_str());
        return 2;
    case sim::ParsedOptions::Outcome::Run:
        break;
    }

    sim::MeterServer server(parsed.options, argv[0]);
    std::string why;
    if (!server.open(why)) {
        std::fprintf(stderr, "metersim: %s\n", why.c_str());
        return 1;
    }
    server.loop();
    server.save();
    server.close();
    return 0;
}
