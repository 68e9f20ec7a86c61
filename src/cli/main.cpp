// meterctl: the meter utility's command-line companion. Qt Core and
// SerialPort only: the event loop, the serial port, the clock and Ctrl-C
// come from the platform's implementations without windows.

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/TerminalDialogs.h"
#include "install/ProgramFolders.h"
#include "install/Version.h"
#include "platform/EndSignals.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSerialPort.h"

#include <QCoreApplication>

#include <iostream>
#include <memory>
#include <unistd.h>

using session::Session;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Standard output notices a write that fails; standard error keeps the
    // progress line apart from the messages.
    cli::CheckedOutput outBuffer(std::cout.rdbuf());
    std::ostream out(&outBuffer);
    cli::StatusOutput errBuffer(std::cerr.rdbuf());
    std::ostream err(&errBuffer);

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        out << install::versionText("meterctl") << std::endl;
        return cli::settleOutput(out, err, cli::kOk);
    }

    cli::Options options;
    try {
        options = cli::parseArguments(args);
    } catch (const cli::UsageError& e) {
        err << "meterctl: " << e.what() << "\n" << cli::usageLine(e.sub) << std::endl;
        return cli::kUsage;
    }
    if (options.help) {
        out << cli::helpText(options.sub);
        return cli::settleOutput(out, err, cli::kOk);
    }
    if (options.portsFolder.empty()) {
        // The same ports/ folder as the program's: beside it in a copy of its
        // own, in the user's configuration folder when installed.
        std::string work =
            install::programFolders(QCoreApplication::applicationDirPath().toStdString()).work;
        if (work.empty()) work = QCoreApplication::applicationDirPath().toStdString();
        options.portsFolder = work + "/ports";
    }

    std::unique_ptr<platform::QtSerialPort> port;
    if (options.devicePath.empty())
        port = std::make_unique<platform::QtSerialPort>(options.portsFolder);
    else
        port = platform::makePortFor(options.devicePath, options.portsFolder);
    platform::QtClock clock;
    platform::QtEventPump pump{clock};
    cli::TerminalDialogs dialogs{err, std::cin, ::isatty(STDIN_FILENO) == 1};
    Session s{*port, clock, pump, dialogs};
    cli::applyLinkOptions(s, options);

    cli::Streams io{out, err, ::isatty(STDERR_FILENO) == 1, ::isatty(STDIN_FILENO) == 1,
                    &errBuffer};
    cli::Interrupts interrupts;
    cli::Context context{s, options, io, interrupts, {}, false};
    port->setFaultHandler([&context, &pump](const std::string& why) {
        context.portLost = why;
        pump.wakeUp();
    });
    platform::EndSignals ctrlC([&interrupts] { interrupts.press(); });
    return cli::runSubcommand(context);
}
