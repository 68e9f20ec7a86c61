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
                         const char* entry) {
    QAction* a = w.action(entry);
    if (!a) return;
    auto open = std::make_shared<QPointer<Window>>();
    QObject::connect(a, &QAction::triggered, &w, [&w, &s, &printer, open] {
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
    auto onEntry = [&w, &s](const char* entry, std::function<void()> fn) {
        onMeterCommand(w, s, entry, std::move(fn));
    };
    onEntry("mnuMeter2File", [box] { box->open(nvmfiles::kMeterToFile); });
    onEntry("mnuFile2Meter", [box] { box->open(nvmfiles::kFileToMeter); });
    onEntry("mnuTEDSTest", [box] { box->open(nvmfiles::kTedsTest); });
    onEntry("mnuSendCC", [box, &s] {
        s.memory.VfCurve = false;
        box->open(nvmfiles::kCustomCurve);
    });
    onEntry("mnuSendVFCC", [box, &s] {
        s.memory.VfCurve = true;
        box->open(nvmfiles::kCustomCurve);
    });

    connectJumperWindow<InterfaceBoardJumpersWindow>(w, s, printer, "mnuRS232");
    connectJumperWindow<InterfaceBoardRevFJumpersWindow>(w, s, printer, "mnuRS232F");
}

} // namespace app
