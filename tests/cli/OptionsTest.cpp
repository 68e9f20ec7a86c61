// meterctl's command line: what each argument list means, and which are
// refused with what message.

#include "cli/Options.h"
#include "cli/Commands.h"

#include "FakeSession.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

using cli::Options;
using cli::Sub;
using session::BusKind;

// Stream extraction splits on any run of whitespace, so an empty line gives an empty vector, which
// is how the "" case below reaches "no subcommand". No word can hold a space, so the send test
// builds its vectors by hand.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Each accepted line is paired with a check run on the Options it parses to; the check uses
// EXPECT, so every mismatch in one case is reported, not just the first.
struct Accepted {
    const char* args;
    std::function<void(const Options&)> check;
};

TEST(CliOptions, WhatEachArgumentListMeans) {
    const std::vector<Accepted> cases = {
        {"identify",
         [](const Options& o) {
             EXPECT_EQ(o.sub, Sub::Identify);
             EXPECT_EQ(o.port, 2); // the program's default port and rate
             EXPECT_EQ(o.baudIdx, 5);
             EXPECT_EQ(o.address, 0);
             EXPECT_EQ(o.bus, BusKind::Rs232);
             EXPECT_EQ(o.timeoutMs, 2000);
             EXPECT_FALSE(o.json);
         }},
        {"identify --port 12 --baud 19200 --address 31 --bus rs485-half --json",
         [](const Options& o) {
             EXPECT_EQ(o.port, 12);
             // --baud takes the rate itself and stores its index: 19200 gives 6 here and 300 gives
             // 0 below.
             EXPECT_EQ(o.baudIdx, 6);
             EXPECT_EQ(o.address, 31);
             EXPECT_EQ(o.bus, BusKind::Rs485Half);
             EXPECT_TRUE(o.json);
         }},
        {"identify --port=/dev/ttyS3 --baud=300",
         [](const Options& o) {
             // --name=value parses like --name value, and a --port that is a path lands in
             // devicePath.
             EXPECT_EQ(o.devicePath, "/dev/ttyS3");
             EXPECT_EQ(o.baudIdx, 0);
         }},
        {"survey --baud all --addresses 1,5,7-9,5 --timeout 250 --bus rs485",
         [](const Options& o) {
             // --baud all, which identify refuses, is stored as index 7, above the 6 that 19200
             // takes.
             EXPECT_EQ(o.baudIdx, 7);
             // An address list takes commas and ascending ranges: 7-9 expands to 7, 8, 9, and the
             // second 5 does not appear twice.
             EXPECT_EQ(o.addresses, (std::vector<int>{1, 5, 7, 8, 9}));
             EXPECT_EQ(o.timeoutMs, 250);
             EXPECT_EQ(o.bus, BusKind::Rs485);
         }},
        {"backup shipped.NVM --block-pause 0",
         [](const Options& o) {
             // The file is a positional word, and options may follow it; a block pause of 0 is
             // accepted.
             EXPECT_EQ(o.sub, Sub::Backup);
             EXPECT_EQ(o.file, "shipped.NVM");
             EXPECT_EQ(o.blockPauseMs, 0);
         }},
        {"restore --yes a.NVM",
         [](const Options& o) {
             // --yes may come before the file name as well as after it.
             EXPECT_EQ(o.file, "a.NVM");
             EXPECT_TRUE(o.yes);
         }},
        {"tables ram --page 2 --csv",
         [](const Options& o) {
             // The first positional word of tables picks the table; only "ram" sets ramTable.
             EXPECT_TRUE(o.ramTable);
             EXPECT_EQ(o.page, 2);
             EXPECT_TRUE(o.csv);
         }},
        {"tables main", [](const Options& o) { EXPECT_FALSE(o.ramTable); }},
        {"capture --seconds 2.5 --csv out.csv",
         [](const Options& o) {
             // seconds is an optional; ASSERT returns from the lambda when it is empty, so the
             // dereference below never touches an empty optional.
             ASSERT_TRUE(o.seconds);
             EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
             EXPECT_EQ(o.csvFile, "out.csv");
             // Giving --seconds leaves --count unset; the refused test shows both together are
             // rejected.
             EXPECT_FALSE(o.count);
         }},
        {"capture --count 10",
         [](const Options& o) {
             // The optional count compares equal to 10 only when it holds a value.
             EXPECT_EQ(o.count, 10);
             EXPECT_TRUE(o.csvFile.empty()); // standard output
             EXPECT_FALSE(o.stall);          // measured from the meter's pace
         }},
        {"capture --stall 1.5",
         [](const Options& o) {
             ASSERT_TRUE(o.stall);
             EXPECT_DOUBLE_EQ(*o.stall, 1.5);
         }},
        {"capture",
         [](const Options& o) {
             EXPECT_TRUE(o.reconnect); // a lost port is reconnected, without a limit
             EXPECT_FALSE(o.giveUpAfter);
         }},
        {"capture --no-reconnect", [](const Options& o) { EXPECT_FALSE(o.reconnect); }},
        {"capture --give-up-after=90",
         [](const Options& o) {
             // A give-up limit keeps reconnecting on and only bounds it.
             EXPECT_TRUE(o.reconnect);
             EXPECT_EQ(o.giveUpAfter, 90);
         }},
        {"send *1B1", [](const Options& o) { EXPECT_EQ(o.line, "*1B1"); }},
        {"ports --json --ports /tmp/p",
         [](const Options& o) {
             // --ports (a folder) is a different option from --port.
             EXPECT_EQ(o.portsFolder, "/tmp/p");
             EXPECT_TRUE(o.json);
         }},
        {"--help", [](const Options& o) { EXPECT_TRUE(o.help); }},
        {"compare --help",
         [](const Options& o) {
             // --help after a subcommand keeps that subcommand, so its own help can be chosen.
             EXPECT_TRUE(o.help);
             EXPECT_EQ(o.sub, Sub::Compare);
         }},
        // "--" ends the options: what follows is a word even with a dash.
        {"backup --port 3 -- -odd.NVM",
         [](const Options& o) {
             EXPECT_EQ(o.file, "-odd.NVM");
             // Options before "--" are still parsed as options.
             EXPECT_EQ(o.port, 3);
         }},
        {"-- identify", [](const Options& o) { EXPECT_EQ(o.sub, Sub::Identify); }},
        {"send -- --x", [](const Options& o) { EXPECT_EQ(o.line, "--x"); }},
        // The memory-image commands' own address, or none, is accepted.
        {"backup a.NVM --address 1", [](const Options& o) { EXPECT_EQ(o.address, 1); }},
        {"compare a.NVM --address 0", [](const Options& o) { EXPECT_EQ(o.address, 0); }},
        // fleet: the subcommand, its folder, then the inventory.
        {"fleet identify plant.yaml --json --timeout 500",
         [](const Options& o) {
             // fleet keeps the subcommand to run in fleetAction; identify takes no folder, so the
             // only positional word is the inventory.
             EXPECT_EQ(o.sub, Sub::Fleet);
             EXPECT_EQ(o.fleetAction, Sub::Identify);
             EXPECT_EQ(o.file, "plant.yaml");
             EXPECT_TRUE(o.folder.empty());
             EXPECT_TRUE(o.json);
             EXPECT_EQ(o.timeoutMs, 500);
         }},
        {"fleet restore --yes saved plant.yaml --block-pause 50",
         [](const Options& o) {
             // For restore the folder comes first, then the inventory; --yes is accepted only with
             // fleet restore.
             EXPECT_EQ(o.fleetAction, Sub::Restore);
             EXPECT_EQ(o.folder, "saved");
             EXPECT_EQ(o.file, "plant.yaml");
             EXPECT_TRUE(o.yes);
             EXPECT_EQ(o.blockPauseMs, 50);
         }},
        {"fleet backup -- -saved plant.yaml",
         [](const Options& o) {
             EXPECT_EQ(o.fleetAction, Sub::Backup);
             // After "--", "-saved" is taken as the folder, not as an option.
             EXPECT_EQ(o.folder, "-saved");
         }},
        // watch: the inventory, where the readings go, the queue.
        {"watch plant.yaml",
         [](const Options& o) {
             EXPECT_EQ(o.sub, Sub::Watch);
             EXPECT_EQ(o.file, "plant.yaml");
             EXPECT_TRUE(o.mqttUrl.empty()); // METERCTL_MQTT_URL, when set
             EXPECT_TRUE(o.csvFolder.empty());
             // With no --queue the queue holds 10000.
             EXPECT_EQ(o.queue, 10000);
         }},
        {"watch --mqtt mqtts://broker/plant --mqtt-ca ca.pem --mqtt-auth /etc/meterutil/auth "
         "--csv /var/lib/meterutil --queue 1 plant.yaml",
         [](const Options& o) {
             EXPECT_EQ(o.file, "plant.yaml");
             EXPECT_EQ(o.mqttUrl, "mqtts://broker/plant");
             EXPECT_EQ(o.mqttCaFile, "ca.pem");
             EXPECT_EQ(o.mqttAuthFile, "/etc/meterutil/auth");
             EXPECT_EQ(o.csvFolder, "/var/lib/meterutil");
             EXPECT_EQ(o.queue, 1);
         }},
        {"watch plant.yaml --queue=10000000 --csv=out",
         [](const Options& o) {
             // 10000000 is the largest queue accepted; the refused test turns away 10000001.
             EXPECT_EQ(o.queue, 10000000);
             EXPECT_EQ(o.csvFolder, "out");
         }},
    };
    // The trace names the argument line on any failure, and a UsageError is turned into a failure
    // instead of leaving the loop, so later cases still run.
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.args);
        try {
            c.check(cli::parseArguments(words(c.args)));
        } catch (const cli::UsageError& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

TEST(CliOptions, RefusedWithTheReasonAndTheSubcommandsUsage) {
    // Each refusal lists its argument line, a fragment the message must contain, and the
    // subcommand whose usage the error carries; that is Sub::None when no subcommand was known,
    // e.g. an unknown word or an option placed before the subcommand.
    struct Refused {
        const char* args;
        const char* says;
        Sub usageOf;
    };
    // Fragments such as "--baud must be one of" leave the rest of the message, here the list of
    // rates, unchecked.
    const std::vector<Refused> cases = {
        {"", "no subcommand", Sub::None},
        {"frob", "unknown subcommand \"frob\"", Sub::None},
        {"--port 2 identify", "the subcommand comes first", Sub::None},
        {"identify --baud 1234", "--baud must be one of", Sub::Identify},
        {"identify --baud all", "not \"all\"", Sub::Identify}, // every rate: survey only
        {"identify --address 32", "--address must be a whole number from 0 to 31", Sub::Identify},
        {"identify --address 1e1", "not \"1e1\"", Sub::Identify},
        {"identify --address", "--address needs a value", Sub::Identify},
        {"identify --bus rs422", "--bus must be rs232, rs485 or rs485-half", Sub::Identify},
        {"identify --port COM2", "--port takes a port number, a device path or a network address",
         Sub::Identify},
        {"identify --port 0", "--port must be a whole number from 1", Sub::Identify},
        {"identify --timeout 5", "--timeout must be a whole number from 10", Sub::Identify},
        {"identify --csv", "--csv is not an option of identify", Sub::Identify},
        {"identify --frob", "unknown option --frob", Sub::Identify},
        {"identify extra", "unexpected \"extra\"", Sub::Identify},
        {"identify --json=yes", "--json takes no value", Sub::Identify},
        {"ports --port 2", "--port is not an option of ports", Sub::Ports},
        {"survey --addresses 3,40", "an address must be a whole number from 0 to 31", Sub::Survey},
        {"survey --addresses 9-7", "runs backwards", Sub::Survey},
        {"survey --addresses 1,,2", "not \"\"", Sub::Survey},
        {"backup", "the file name is missing", Sub::Backup},
        {"backup a.NVM b.NVM", "unexpected \"b.NVM\"", Sub::Backup},
        {"backup a.NVM --yes", "--yes is not an option of backup", Sub::Backup},
        {"tables", "the table (main or ram) is missing", Sub::Tables},
        {"tables nv", "the table is main or ram", Sub::Tables},
        {"tables main --page 2", "--page applies to the ram table only", Sub::Tables},
        {"tables ram --page 3", "--page must be a whole number from 1 to 2", Sub::Tables},
        {"capture --seconds 0", "--seconds must be a number of seconds above 0", Sub::Capture},
        {"capture --seconds 2x", "--seconds must be", Sub::Capture},
        {"capture --seconds 1 --count 5", "not both", Sub::Capture},
        {"capture --stall 0", "--stall must be a number of seconds above 0", Sub::Capture},
        {"identify --stall 5", "--stall is not an option of identify", Sub::Identify},
        {"capture --csv", "--csv needs a value", Sub::Capture},
        {"capture --json", "--json is not an option of capture", Sub::Capture},
        {"capture --give-up-after 0", "--give-up-after must be a whole number from 1",
         Sub::Capture},
        {"capture --give-up-after 2.5", "not \"2.5\"", Sub::Capture},
        {"capture --give-up-after", "--give-up-after needs a value", Sub::Capture},
        {"capture --no-reconnect --give-up-after 5",
         "give --no-reconnect or --give-up-after, not both", Sub::Capture},
        {"capture --no-reconnect=1", "--no-reconnect takes no value", Sub::Capture},
        {"identify --no-reconnect", "--no-reconnect is not an option of identify", Sub::Identify},
        {"send", "the command line is missing", Sub::Send},
        {"identify -x", "unknown option -x", Sub::Identify},
        {"identify --frob=1", "unknown option --frob", Sub::Identify},
        {"--frob identify", "unknown option --frob", Sub::None},
        {"-x identify", "unknown option -x", Sub::None},
        {"identify -- --json", "unexpected \"--json\"", Sub::Identify},
        // The memory-image commands go to address 1 only: a meter named at
        // another address would have meter 1's image read or written.
        {"backup a.NVM --address 2",
         "backup goes to address 1, where the program sends the memory-image commands, not to "
         "--address 2",
         Sub::Backup},
        {"restore a.NVM --yes --address 31", "not to --address 31", Sub::Restore},
        {"compare --address=5 a.NVM", "compare goes to address 1", Sub::Compare},
        // fleet: each meter's link comes from the inventory.
        {"fleet", "the subcommand to run (identify, backup, compare or restore) is missing",
         Sub::Fleet},
        {"fleet capture plant.yaml",
         "fleet runs identify, backup, compare or restore, not "
         "\"capture\"",
         Sub::Fleet},
        {"fleet identify", "the inventory file is missing", Sub::Fleet},
        {"fleet backup plant.yaml", "the inventory file is missing", Sub::Fleet},
        {"fleet compare", "the folder of the .NVM files is missing", Sub::Fleet},
        {"fleet identify a.yaml b.yaml", "unexpected \"b.yaml\"", Sub::Fleet},
        {"fleet identify plant.yaml --port 2", "--port is not an option of fleet", Sub::Fleet},
        {"fleet backup d plant.yaml --address 1", "--address is not an option of fleet",
         Sub::Fleet},
        {"fleet backup d plant.yaml --yes", "--yes goes with fleet restore", Sub::Fleet},
        // watch: each meter's link comes from the inventory; a queue holds one at least.
        {"watch", "the inventory file is missing", Sub::Watch},
        {"watch a.yaml b.yaml", "unexpected \"b.yaml\"", Sub::Watch},
        {"watch plant.yaml --queue 0",
         "--queue must be a whole number from 1 to 10000000, not \"0\"", Sub::Watch},
        {"watch plant.yaml --queue -5", "--queue must be a whole number from 1 to 10000000",
         Sub::Watch},
        {"watch plant.yaml --queue=-5", "not \"-5\"", Sub::Watch},
        {"watch plant.yaml --queue lots", "not \"lots\"", Sub::Watch},
        {"watch plant.yaml --queue 2.5", "not \"2.5\"", Sub::Watch},
        {"watch plant.yaml --queue 10000001", "not \"10000001\"", Sub::Watch},
        {"watch plant.yaml --queue", "--queue needs a value", Sub::Watch},
        {"watch plant.yaml --mqtt", "--mqtt needs a value", Sub::Watch},
        {"watch plant.yaml --mqtt=", "--mqtt needs a value", Sub::Watch},
        {"watch plant.yaml --mqtt-ca=", "--mqtt-ca needs a value", Sub::Watch},
        {"watch plant.yaml --mqtt-auth", "--mqtt-auth needs a value", Sub::Watch},
        {"watch plant.yaml --csv", "--csv needs a value", Sub::Watch},
        {"watch plant.yaml --port 2", "--port is not an option of watch", Sub::Watch},
        {"watch plant.yaml --baud 9600", "--baud is not an option of watch", Sub::Watch},
        {"watch plant.yaml --address 1", "--address is not an option of watch", Sub::Watch},
        {"watch plant.yaml --bus rs485", "--bus is not an option of watch", Sub::Watch},
        {"watch plant.yaml --timeout 500", "--timeout is not an option of watch", Sub::Watch},
        {"watch plant.yaml --json", "--json is not an option of watch", Sub::Watch},
        {"capture --mqtt mqtt://broker/p", "--mqtt is not an option of capture", Sub::Capture},
        {"fleet identify plant.yaml --queue 5", "--queue is not an option of fleet", Sub::Fleet},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.args);
        try {
            cli::parseArguments(words(c.args));
            // Reaching this line means parseArguments returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const cli::UsageError& e) {
            // A substring match, so a case checks the part of the message it names and tolerates
            // the rest.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The error's sub decides whose usage line goes with the message.
            EXPECT_EQ(e.sub, c.usageOf);
        }
    }
}

// The line `send` is given goes out as the console would send it: the
// shell hands it over as UTF-8, the meter takes one Latin-1 byte a
// character, and what the console refuses is refused.
TEST(CliOptions, SendTakesOnlyWhatTheConsoleWouldSend) {
    // A null says marks a line that must be accepted, and sent then holds the exact bytes
    // parseArguments must store in line.
    struct Case {
        std::string line;
        const char* says; // nullptr: accepted
        std::string sent;
    };
    // Positions count characters, not bytes: in "*1L€12" the euro sign is character 4 though it
    // starts at byte 4 and spans three; the two-byte UTF-8 ñ is stored as the single byte F1, and
    // 32767 characters are the most accepted.
    const std::vector<Case> cases = {
        {"*1B1", nullptr, "*1B1"},
        {"*1L\xC3\xB1"
         "12",
         nullptr,
         "*1L\xF1"
         "12"}, // U+00F1 is one byte
        {std::string(32767, 'A'), nullptr, std::string(32767, 'A')},
        {"*1B1\r*1W1150000", "Character 5 of the line is a line break: a command line is one line.",
         ""},
        {"*1B1\n", "Character 5 of the line is a line break", ""},
        {"*1L\xE2\x82\xAC"
         "12",
         "Character 4 of the line (U+20AC) cannot be sent: the Meter takes only 8-bit (Latin-1) "
         "characters.",
         ""},
        {"*1L\xF0\x9F\x98\x80", "Character 4 of the line (U+1F600) cannot be sent", ""},
        // Bytes that are no UTF-8 character stand for none the meter has.
        {"*1L\xB1", "Character 4 of the line (U+FFFD) cannot be sent", ""},
        {"*1L\xC0\xAA", "Character 4 of the line (U+FFFD)", ""}, // an overlong "*"
        {std::string(100000, 'A'),
         "The line is 100000 characters long: the command box holds at most 32767.", ""},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters so the 100000-character line does not flood the
        // failure output.
        SCOPED_TRACE(c.line.substr(0, 40));
        try {
            // The vector is built by hand because words() would split the line at spaces and line
            // breaks.
            const Options o = cli::parseArguments({"send", c.line});
            if (c.says)
                ADD_FAILURE() << "accepted";
            else
                EXPECT_EQ(o.line, c.sent);
        } catch (const cli::UsageError& e) {
            if (!c.says) {
                ADD_FAILURE() << "refused: " << e.what();
                // An unexpected refusal has no message to compare, so the rest of the loop body is
                // skipped.
                continue;
            }
            // Here the message must start with the fragment, which is stricter than the substring
            // test used for other refusals.
            EXPECT_EQ(std::string(e.what()).find(c.says), 0u) << e.what();
            EXPECT_EQ(e.sub, Sub::Send);
        }
    }
}

TEST(CliOptions, EveryHelpHasAnExampleAndEveryUsageNamesItsSubcommand) {
    // Each listed subcommand is checked three ways: its help, its usage line and its entry in the
    // general help.
    for (const Sub s : {Sub::Ports, Sub::Identify, Sub::Survey, Sub::Backup, Sub::Restore,
                        Sub::Compare, Sub::Tables, Sub::Capture, Sub::Send, Sub::Watch}) {
        SCOPED_TRACE(cli::subName(s));
        const std::string help = cli::helpText(s);
        // The help must have an "Example:" line followed by an indented command that starts with
        // meterctl and the subcommand.
        EXPECT_NE(help.find("Example:\n  meterctl " + cli::subName(s)), std::string::npos) << help;
        // rfind with position 0 tests whether the usage line begins with the given text.
        EXPECT_EQ(cli::usageLine(s).rfind("usage: meterctl " + cli::subName(s) + " ", 0), 0u);
        // The general help lists every subcommand indented by two spaces and followed by a space.
        EXPECT_NE(cli::helpText(Sub::None).find("  " + cli::subName(s) + " "), std::string::npos);
    }
    // The help of the three memory-image commands must state the address-1 rule that the parser
    // enforces.
    for (const Sub s : {Sub::Backup, Sub::Restore, Sub::Compare})
        EXPECT_NE(cli::helpText(s).find("always go to address 1"), std::string::npos)
            << cli::subName(s);
}

// What watch refuses at its start, before any port opens or any broker is
// reached: the exit code, the words, and never the password, whether it
// came in the credentials file, the environment or (refused) the address.
TEST(CliOptions, WatchRefusesAtItsStartWithoutShowingThePassword) {
    // The password only marks leaks: any output containing it fails the case.
    const std::string password = "s3cret-pw";
    TempFolder folder;
    // A valid one-meter inventory lets parsing pass, so every refusal here comes from
    // runSubcommand.
    folder.write("plant.yaml", "meters:\n  - {name: m, port: 2, address: 1}\n");
    // The credentials file holds the user on its first line and the password on its second.
    folder.write("auth", "plant-user\n" + password + "\n");
    const std::string auth = folder.file("auth");
    // none.pem is never written, so naming it as the CA file makes TLS setup fail.
    const std::string noCa = folder.file("none.pem");
    struct Case {
        std::vector<std::string> args; // after "watch INVENTORY"
        std::string envUrl;            // METERCTL_MQTT_URL; empty: unset
        int code;
        std::string says;
    };
    // One message covers every address that carries credentials, including ones that cannot be
    // parsed (a misspelled scheme, no scheme, an unclosed bracket), and it never repeats the
    // address.
    const std::string noUser = "the broker's address holds no user or password";
    // Code 2 marks options that do not go together and code 3 a file or TLS setup that cannot be
    // used; in every case no serial port may open.
    const std::vector<Case> cases = {
        {{}, "", 2, "give --mqtt URL (or METERCTL_MQTT_URL) or --csv DIR, or both"},
        {{"--mqtt-auth", auth, "--csv", folder.path()},
         "",
         2,
         "--mqtt-ca and --mqtt-auth go with a broker (--mqtt)"},
        {{"--mqtt", "mqtt://broker/p", "--mqtt-ca", noCa},
         "",
         2,
         "--mqtt-ca goes with an mqtts://"},
        {{"--mqtt", "mqtt://plant-user:" + password + "@broker/p"}, "", 2, noUser},
        {{"--mqtt", "mqqt://plant-user:" + password + "@broker/p"}, "", 2, noUser},
        {{"--mqtt", "mqtt://:" + password + "@broker/p"}, "", 2, noUser},
        {{"--mqtt", "plant-user:" + password + "@broker"}, "", 2, noUser},
        {{}, "mqtts://plant-user:" + password + "@[::1/p", 2, noUser},
        {{"--mqtt", "mqtts://127.0.0.1:1/p", "--mqtt-ca", noCa, "--mqtt-auth", auth},
         "",
         3,
         "TLS cannot be set up"},
        {{"--mqtt-ca", noCa}, "mqtts://127.0.0.1:1/p", 3, "TLS cannot be set up"},
        {{"--mqtt", "mqtt://127.0.0.1:1/p", "--mqtt-auth", auth, "--csv", folder.file("no/dir")},
         "",
         3,
         "cannot write"},
        {{"--mqtt", "mqtt://127.0.0.1:1/p", "--mqtt-auth", folder.file("no-auth")},
         "",
         3,
         "cannot read the credentials file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"watch", folder.file("plant.yaml")};
        // The case's words go after "watch INVENTORY".
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args) + " METERCTL_MQTT_URL=" + c.envUrl);
        // The URL variable is set or cleared on each pass so that one case's value cannot carry
        // into the next.
        if (c.envUrl.empty())
            ::unsetenv("METERCTL_MQTT_URL");
        else
            ::setenv("METERCTL_MQTT_URL", c.envUrl.c_str(), 1);
        ::setenv("METERCTL_MQTT_USER", "plant-user", 1);
        ::setenv("METERCTL_MQTT_PASSWORD", password.c_str(), 1);
        FakeSession f;
        std::ostringstream out, err;
        cli::Streams io{out, err, false, false};
        cli::Interrupts interrupts;
        // Parsing must succeed here; only runSubcommand may refuse.
        const Options o = cli::parseArguments(args);
        cli::Context context{f.s, o, io, interrupts, {}, false};
        EXPECT_EQ(cli::runSubcommand(context), c.code) << err.str();
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        // Neither standard error nor standard output may contain the password, whether it came
        // from the file, the environment or a URL.
        EXPECT_EQ(err.str().find(password), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find(password), std::string::npos) << out.str();
        // The fake session records each port opened; an empty list shows the refusal came before
        // any port was used.
        EXPECT_TRUE(f.port.opens.empty());
    }
    // The variables are cleared so that later tests do not see them.
    for (const char* name : {"METERCTL_MQTT_URL", "METERCTL_MQTT_USER", "METERCTL_MQTT_PASSWORD"})
        ::unsetenv(name);
}

} // namespace
