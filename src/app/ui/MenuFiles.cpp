#include "app/ui/MenuFeatures.h"

#include "app/jumpers/InterfaceBoardJumpersWindow.h"
#include "app/jumpers/InterfaceBoardRevFJumpersWindow.h"
#include "app/ui/MainMenuWindow.h"
#include "nvmfiles/NvmFiles.h"
#include "nvmfiles/ui/FileNameBox.h"
#include "platform/ui/WidgetKit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <memory>

namespace app {

using nvmfiles::FileNameBox;
using session::Session;

namespace {

// Opens a jumper window, or brings the open one to the front: the main
// menu shows the hourglass until it is next activated.
template <typename Window>
void connectJumperWindow(MainMenuWindow& w, Session& s, platform::Printer& printer,
                         MenuEntry entry) {
    auto open = std::make_shared<QPointer<Window>>();
    QObject::connect(&w.action(entry), &QAction::triggered, &w, [&w, &s, &printer, open] {
        w.setCursor(Qt::WaitCursor);
        if (!*open) {
            *open = new Window(s, printer, &w);
            (*open)->setAttribute(Qt::WA_DeleteOnClose);
        }
        (*open)->showOnTop();
    });
}

} // namespace

void connectFiles(MainMenuWindow& w, Session& s, platform::Printer& printer) {
    // The prompt in Tahoma 9.75 on white, the name in Tahoma 12; one blank
    // in the box until a name is typed.
    w.lblFileName()->setFont(platform::font("Tahoma", 9.75));
    platform::setBackground(w.lblFileName(), s.colours.ClrWhite);
    w.txtFileName()->setFont(platform::font("Tahoma", 12));
    w.txtFileName()->setText(" ");
    auto* box = new FileNameBox(s, w.lblFileName(), w.txtFileName(), &w);

    // Refused while the link is busy, like every command that leads to the meter.
    auto onEntry = [&w, &s](MenuEntry entry, std::function<void()> fn) {
        onMeterCommand(w, s, entry, std::move(fn));
    };
    onEntry(MenuEntry::MeterToFile, [box] { box->open(nvmfiles::kMeterToFile); });
    onEntry(MenuEntry::FileToMeter, [box] { box->open(nvmfiles::kFileToMeter); });
    onEntry(MenuEntry::TedsTest, [box] { box->open(nvmfiles::kTedsTest); });
    onEntry(MenuEntry::SendCustomCurve, [box, &s] {
        s.memory.VfCurve = false;
        box->open(nvmfiles::kCustomCurve);
    });
    onEntry(MenuEntry::SendVfCustomCurve, [box, &s] {
        s.memory.VfCurve = true;
        box->open(nvmfiles::kCustomCurve);
    });

    connectJumperWindow<InterfaceBoardJumpersWindow>(w, s, printer, MenuEntry::Jumpers);
    connectJumperWindow<InterfaceBoardRevFJumpersWindow>(w, s, printer, MenuEntry::JumpersRevF);
}

} // namespace app
