/*
 * A top-level window that shows the newest reading of a Display-variant acquisition in one large
 * caption, with Pause, Continue and End buttons. Each reading is stored with a leading space and a
 * frame is requested; the frame's callback copies whatever is stored at that moment into the
 * label, so readings arriving within one frame replace one another. The acquisition opens and
 * starts its loop on the first show only. End and the close box both end the acquisition and
 * cancel the pending frame, and leaving_ makes the main menu come back only once.
 */
#include "readings/frmDisplay.h"

#include "platform/WidgetKit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

frmDisplay::frmDisplay(Session& s, std::function<void()> returnToMenu, QWidget* parent)
    : QWidget(parent, Qt::Window), s_(s), returnToMenu_(std::move(returnToMenu)),
      acq_(s, readings::Variant::Display),
      frame_(s, [this] { lblDisplay->setText(ui::latin1(reading_)); }) {
    setObjectName("frmDisplay");
    setWindowTitle("Display");
    // Closing deletes the window, and acq_ and frame_ with it.
    setAttribute(Qt::WA_DeleteOnClose);
    ui::placeTwips(this, 1215, 570, 9450, 7845);

    lblDisplay = new ReadingCaption(QStringLiteral(" "), this);
    lblDisplay->setObjectName("lblDisplay");
    lblDisplay->setAccessibleName("Reading");
    lblDisplay->setFont(ui::font("Verdana", 72));
    QPalette p = lblDisplay->palette();
    p.setColor(QPalette::WindowText, QColor(64, 64, 64));
    lblDisplay->setPalette(p);
    ui::setBackground(lblDisplay, s_.colours.ClrWhite);
    ui::placeTwips(lblDisplay, 720, 120, 8055, 6975);

    const QFont buttonFont = ui::font("Times New Roman", 12);
    auto button = [this, &buttonFont](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(buttonFont);
        ui::placeTwips(b, left, 7320, 1095, 375);
        return b;
    };
    cmdPause = button("cmdPause", "Pause", 2760);
    cmdCont = button("cmdCont", "Continue", 5400);
    cmdEnd = button("cmdEnd", "End", 7800);

    connect(cmdPause, &QPushButton::clicked, this, [this] { acq_.pause(); });
    connect(cmdCont, &QPushButton::clicked, this, [this] { acq_.resume(); });
    connect(cmdEnd, &QPushButton::clicked, this, [this] { endClicked(); });

    // The sample of the second synchronisation step is not shown.
    acq_.subscribe([this](const std::string& r) {
        reading_ = " " + r;
        frame_.request();
    });
}

frmDisplay::~frmDisplay() = default;

void frmDisplay::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // When the window is shown again after being hidden, it keeps the running acquisition instead
    // of opening it a second time.
    if (started_) return;
    started_ = true;
    acq_.open();
    acq_.startLoop();
}

void frmDisplay::endClicked() {
    if (leaving_) return;
    // Set before close(), so closeEvent, which runs next, does not call returnToMenu_ again.
    leaving_ = true;
    acq_.end();
    frame_.cancel();
    s_.pump.yieldOnce();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (returnToMenu_) returnToMenu_();
    close();
    QApplication::restoreOverrideCursor();
}

void frmDisplay::closeEvent(QCloseEvent* e) {
    // The close box does what End does: the output stops and the main menu
    // comes back.
    acq_.end();
    frame_.cancel();
    // While the program ends there is no menu to go back to.
    if (!leaving_ && !s_.link.ending) {
        leaving_ = true;
        if (returnToMenu_) returnToMenu_();
    }
    e->accept();
}
