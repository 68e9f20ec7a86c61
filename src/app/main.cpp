// The meter utility: start-up and the event loop.

#include "app/Program.h"
#include "install/Version.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

using app::runProgram;

namespace {

const char* const kUsage = R"(Usage: meterutil [--version | --help] [Qt options]

A serial-communications utility for digital panel meters, weight meters and
counters: establishes the link to one meter (RS-232 or RS-485), identifies
it, reads its setup and memories, takes readings, offers a command console,
and saves and loads the meter's memory.

Ports are numbered: a link ports/COMn in the settings folder wins (metersim
makes one), else Com 1-8 are /dev/ttyUSB0-7, Com 9-16 /dev/ttyACM0-7 and
Com 17-48 /dev/ttyS0-31. The settings file Settings.SSS and the ports/
folder live beside the program when its folder is writable, else in
$XDG_CONFIG_HOME/meterutil (default ~/.config/meterutil).

  --version   print the version and end
  --help      show this text and end
)";

} // namespace

int main(int argc, char* argv[]) {
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", install::versionText("meterutil").c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // Under X11 the reading windows repaint a few small cells or glyphs 25
    // times a second. Through shared-memory images every such repaint first
    // waits for the X server to finish the last one (a round trip, and the
    // program put to sleep and woken for it); sending the few changed pixels
    // over the connection costs less. An operator's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    return runProgram(app, QCoreApplication::applicationDirPath());
}
