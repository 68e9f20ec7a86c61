/*
 * Builds the Display window like frmDisplay but hands its lifecycle to a ReadingWindowLife, which
 * is given the menu callback, the frame callback, a start callback and an empty third entry. End
 * goes through life_.end(). Each reading is stored with a leading space and life_.frameChanged()
 * is called; the frame callback then copies reading_ into the label.
 */
#include "readings/ui/DisplayWindow.h"

#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QPushButton>

namespace readings {

using session::Session;

DisplayWindow::DisplayWindow(Session& s, std::function<void()> returnToMenu, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(s),
      life_(*this, s, readings::Variant::Display, std::move(returnToMenu),
            {[this] { lblDisplay->setText(platform::latin1(reading_)); },
             [this] {
                 // The acquisition is opened before its loop starts, as on frmDisplay's first
                 // show.
                 acquisition().open();
                 acquisition().startLoop();
             },
             {}}) {
    setObjectName("frmDisplay");
    platform::setWindowRole(this, session::WindowRole::Other);
    setWindowTitle("Display");
    platform::placeTwips(this, 1215, 570, 9450, 7845);

    lblDisplay = new ReadingCaption(QStringLiteral(" "), this);
    lblDisplay->setObjectName("lblDisplay");
    lblDisplay->setAccessibleName("Reading");
    lblDisplay->setFont(platform::font("Verdana", 72));
    QPalette p = lblDisplay->palette();
    p.setColor(QPalette::WindowText, QColor(64, 64, 64));
    lblDisplay->setPalette(p);
    platform::setBackground(lblDisplay, s_.colours.ClrWhite);
    platform::placeTwips(lblDisplay, 720, 120, 8055, 6975);

    const QFont buttonFont = platform::font("Times New Roman", 12);
    auto button = [this, &buttonFont](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(buttonFont);
        platform::placeTwips(b, left, 7320, 1095, 375);
        return b;
    };
    cmdPause = button("cmdPause", "Pause", 2760);
    cmdCont = button("cmdCont", "Continue", 5400);
    cmdEnd = button("cmdEnd", "End", 7800);

    connect(cmdPause, &QPushButton::clicked, this, [this] { acquisition().pause(); });
    connect(cmdCont, &QPushButton::clicked, this, [this] { acquisition().resume(); });
    // End goes through life_, which also holds the menu callback.
    connect(cmdEnd, &QPushButton::clicked, this, [this] { life_.end(); });

    // The sample of the second synchronisation step is not shown.
    acquisition().subscribe([this](const std::string& r) {
        reading_ = " " + r;
        life_.frameChanged();
    });
}

DisplayWindow::~DisplayWindow() = default;

} // namespace readings
