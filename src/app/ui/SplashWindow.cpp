/*
 * Builds the fixed-size start-up window of two frames and six labels, then ends it on the first of
 * three triggers: a click released inside the window or a label, a key press, or the Timer1
 * callback that start() schedules on the session's event pump. endSplash clears the meter's
 * DirectOpen flag, runs the hand-over callback and closes the window, and SplashDone makes every
 * later trigger do nothing. The timer id goes back to 0 whenever the timer fires or is cancelled,
 * so the destructor, closeEvent and endSplash can each call stopTimer1 and the timer is cancelled
 * at most once.
 */
#include "app/ui/SplashWindow.h"

#include "app/ui/Shape.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace app {

using session::Session;

namespace {

constexpr std::uint32_t kBackground = 0x404040;
constexpr std::uint32_t kText = 0x00FF00;
constexpr std::uint32_t kInnerFrame = 0x00C000;

// The maker's name lines and rights notice.
constexpr const char* kMakerLine1 = "METER";
constexpr const char* kMakerLine2 = "UTILITY";
constexpr const char* kMakerLine3 = "WORKS";
constexpr const char* kRightsNotice = "(c) 2026 The meter utility developers";
constexpr const char* kRevision = "Rev 2. 0";

} // namespace

SplashWindow::SplashWindow(Session& s, std::function<void()> handOver, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), s_(s),
      handOver_(std::move(handOver)) {
    setObjectName("frmStart");
    platform::setWindowRole(this, session::WindowRole::Other);
    setWindowTitle("SERIAL COMMUNICATIONS UTILITY SOFTWARE");
    setFixedSize(platform::twips(9465), platform::twips(6765));
    platform::setBackground(this, kBackground);
    setFocusPolicy(Qt::StrongFocus);

    // Frames first, so the labels lie on top of them.
    shpOuter = new Shape(kText, 4, this);
    shpOuter->setObjectName("shpOuter");
    platform::placeTwips(shpOuter, 240, 240, 8985, 6285);
    shpInner = new Shape(kInnerFrame, 2, this);
    shpInner->setObjectName("shpInner");
    platform::placeTwips(shpInner, 480, 480, 8505, 5805);

    auto label = [this](const char* name, const char* text, double points, int left, int top,
                        int width, int height) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(name);
        l->setFont(platform::font("Times New Roman", points));
        l->setAlignment(Qt::AlignCenter);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, platform::colour(kText));
        l->setPalette(p);
        platform::placeTwips(l, left, top, width, height);
        // Each label's mouse events go through eventFilter, so clicking the text counts the same
        // as clicking the window background.
        l->installEventFilter(this);
        return l;
    };
    lblQuorin = label("lblQuorin", kMakerLine1, 48, 600, 720, 8265, 1140);
    lblRuvozezazev = label("lblRuvozezazev", kMakerLine2, 48, 600, 1860, 8265, 1140);
    lblInc = label("lblInc", kMakerLine3, 48, 600, 3000, 8265, 1140);
    lblAppSoft = label("lblAppSoft", "SERIAL COMMUNICATIONS", 19.5, 600, 4380, 8265, 600);
    lblCopyR = label("lblCopyR", kRightsNotice, 9.75, 840, 5640, 6000, 330);
    lblRev = label("lblRev", kRevision, 9.75, 6960, 5640, 1800, 330);
    lblRev->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

SplashWindow::~SplashWindow() {
    stopTimer1();
}

void SplashWindow::start() {
    show();
    raise();
    activateWindow();
    // Calling start again while the timer runs, or after the splash has ended, schedules nothing
    // new.
    if (!SplashDone && timer1Id_ == 0) {
        timer1Id_ = s_.pump.schedule(kTimer1IntervalMs, [this] {
            // The id is zeroed before endSplash runs, so its stopTimer1 does not try to cancel the
            // timer that is firing now.
            timer1Id_ = 0;
            endSplash();
        });
    }
}

bool SplashWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) lblRev->setText(kRevision);
    return QWidget::event(e);
}

void SplashWindow::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void SplashWindow::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // Only a release inside the window ends the splash, so moving off before letting go cancels
    // the click.
    if (rect().contains(e->position().toPoint())) endSplash();
}

void SplashWindow::keyPressEvent(QKeyEvent* e) {
    e->accept();
    endSplash();
}

void SplashWindow::closeEvent(QCloseEvent* e) {
    stopTimer1();
    QWidget::closeEvent(e);
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* e) {
    // A click on any label is a click on the splash.
    if (e->type() == QEvent::MouseButtonPress) return true;
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* me = static_cast<QMouseEvent*>(e);
        // The position is in the label's own coordinates, so it is tested against the label's
        // rect; returning true keeps the label itself from handling both the press and the
        // release.
        if (w && w->rect().contains(me->position().toPoint())) endSplash();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void SplashWindow::endSplash() {
    if (SplashDone) return;
    SplashDone = true;
    stopTimer1();
    // DirectOpen is cleared before the hand-over callback runs, so the next window already sees it
    // false.
    s_.meter.DirectOpen = false;
    if (handOver_) handOver_();
    close();
}

void SplashWindow::stopTimer1() {
    if (timer1Id_ == 0) return;
    s_.pump.cancel(timer1Id_);
    timer1Id_ = 0;
}

} // namespace app
