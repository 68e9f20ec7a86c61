#include "memory/GetSetup.h"

#include "link/Transport.h"
#include "memory/SetupImage.h"
#include "platform/WidgetKit.h"

#include <QLabel>
#include <QWidget>
#include <cctype>

const char* const kGetSetupMenus[7] = {"mnuMRdgs", "mnuMemory", "mnuRmtDspy", "mnuCusCmnd",
                                       "mnuList",  "mnuPlot",   "mnuGraph"};

namespace {

const char* const kFailureText = "Failed to Get data, check connections and restart program.";
const char* const kSuccessText = "Getting data from the DPM.  Data received O.K.";

void showStatus(Session& s, const GetSetupView& view, const std::string& text,
                std::uint32_t colour) {
    if (!view.lblGPText) return;
    view.lblGPText->setVisible(true);
    ui::setBackground(view.lblGPText, colour);
    view.lblGPText->setText(ui::latin1(text));
    s.pump.yieldOnce(); // let the label repaint before the next wait
}

bool exchange(Session& s, const std::string& command) {
    s.link.SendStr = "*" + s.meter.MeterAddr + command;
    SendCommand(s);
    ReceiveReply(s);
    return s.link.CommFail == 0;
}

void sendOnly(Session& s, const std::string& command) {
    s.link.SendStr = "*" + s.meter.MeterAddr + command;
    SendCommand(s);
}

bool isHexWord(const std::string& text) {
    if (text.size() != 4) return false;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

// Writes the configuration word with CONFIG's upper digit set to 1, lets the
// meter take it into RAM, then writes the stored word back.
void configurationProbe(Session& s) {
    const std::string& image = s.memory.SetupImage;
    const std::string kept = image.size() >= 36 ? image.substr(32, 4) : std::string();
    // Without a whole word from the meter there is nothing safe to write back:
    // a part of one would overwrite the meter's configuration with garbage.
    if (!isHexWord(kept)) return;
    sendOnly(s, "W115" + std::string("1") + kept.substr(1));
    WaitSeconds(s, 1.0f);
    exchange(s, "G1DE"); // the answer is not used
    WaitSeconds(s, 0.3f);
    sendOnly(s, "W115" + kept);
    WaitSeconds(s, 1.0f);
}

// The meter's working option byte replaces the stored one (characters 49-50),
// as far as both the answer and the image reach.
void takeWorkingOptions(std::string& image, const std::string& answer) {
    for (size_t i = 0; i < 2 && i < answer.size(); ++i)
        if (48 + i < image.size()) image[48 + i] = answer[i];
}

class Hourglass {
  public:
    explicit Hourglass(QWidget* w) : w_(w) {
        if (w_) w_->setCursor(Qt::WaitCursor);
    }
    ~Hourglass() {
        if (w_) w_->unsetCursor();
    }

  private:
    QWidget* w_;
};

} // namespace

void GetSetup(Session& s, const GetSetupView& view) {
    LinkBusy busy(s);
    Hourglass hourglass(view.window);
    showStatus(s, view, "Getting data from the " + s.meter.MeterTypeName, s.colours.ClrGreen);

    if (!exchange(s, "XU1D")) {
        showStatus(s, view, kFailureText, s.colours.ClrRed);
        return;
    }
    s.memory.SetupImage = s.link.RcvStr;
    WaitSeconds(s, 1.0f);

    if (!exchange(s, "X26D")) {
        showStatus(s, view, kFailureText, s.colours.ClrRed);
        return;
    }
    s.memory.SetupImage += s.link.RcvStr;
    WaitSeconds(s, 1.0f);

    // The family found at identification and the meter's MTYPE byte stay as
    // they are: the tables and readings follow the meter that is really there.
    s.meter.MeterVersion = GetBits(s.memory, 7, 0, 121);

    const bool optionsRead = exchange(s, "G130");
    WaitSeconds(s, 0.3f);
    if (optionsRead) takeWorkingOptions(s.memory.SetupImage, s.link.RcvStr);

    configurationProbe(s);

    showStatus(s, view, kSuccessText, s.colours.ClrGreen);
    if (view.setMenuEnabled)
        for (const char* menu : kGetSetupMenus)
            view.setMenuEnabled(menu, true);
}
