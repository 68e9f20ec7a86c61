#include "readings/ui/ReadingWindowLife.h"

#include "link/Reconnect.h"
#include "link/TrafficTap.h"
#include "readings/ReadingRecorder.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace readings {

using meterlink::ReconnectAttempt;
using meterlink::ReconnectEnd;
using meterlink::ReconnectOutcome;
using meterlink::ReconnectProgress;
using session::Session;

namespace {

std::string pauseWords(std::int64_t us) {
    const std::int64_t ms = (us + 500) / 1000;
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string attemptsWords(int n) {
    return n == 1 ? "1 attempt" : std::to_string(n) + " attempts";
}

// A line of its own in the traffic record, when one is kept.
void tellTraffic(Session& s, const std::string& words) {
    if (s.link.traffic) s.link.traffic->onLinkEvent(words);
}

void markRecording(Session& s, LinkMark mark) {
    if (s.readings.linkMarked) s.readings.linkMarked(mark);
}

} // namespace

ReadingWindowLife::ReadingWindowLife(QWidget& window, Session& s, Variant variant,
                                     std::function<void()> returnToMenu, Hooks hooks)
    : QObject(&window), window_(window), s_(s), returnToMenu_(std::move(returnToMenu)),
      hooks_(std::move(hooks)), acq_(s, variant), frame_(s, [this] {
          if (hooks_.showFrame) hooks_.showFrame();
      }) {
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.installEventFilter(this);
    acq_.onPortLost([this] { portLost(); });
}

ReadingWindowLife::~ReadingWindowLife() {
    abandonReconnecting();
    releaseLossHook();
}

bool ReadingWindowLife::eventFilter(QObject* watched, QEvent* e) {
    if (watched == &window_) {
        if (e->type() == QEvent::Show && !started_) {
            started_ = true;
            // One reading window at a time holds the link: the session asks
            // this one whether it takes a lost port over.
            s_.link.resumesAfterLoss = [this] { return takesLoss(); };
            lossHook_ = true;
            if (hooks_.firstShown) hooks_.firstShown();
        } else if (e->type() == QEvent::Close) {
            closing();
        }
    }
    return QObject::eventFilter(watched, e);
}

void ReadingWindowLife::end() {
    if (leaving_) return;
    leaving_ = true;
    abandonReconnecting();
    releaseLossHook();
    if (hooks_.stopDrawing) hooks_.stopDrawing();
    acq_.end();
    frame_.flush(); // the last readings stay on show while the menu comes back
    frame_.cancel();
    s_.pump.yieldOnce();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (returnToMenu_) returnToMenu_();
    window_.close();
    QApplication::restoreOverrideCursor();
}

void ReadingWindowLife::closing() {
    // However the window goes (End, the main menu closing it, the window
    // system), the output stops and the main menu comes back.
    abandonReconnecting();
    releaseLossHook();
    if (hooks_.stopDrawing) hooks_.stopDrawing();
    acq_.end();
    frame_.cancel();
    if (!leaving_ && !s_.link.ending) {
        leaving_ = true;
        if (returnToMenu_) returnToMenu_();
    }
}

void ReadingWindowLife::releaseLossHook() {
    if (!lossHook_) return;
    lossHook_ = false;
    s_.link.resumesAfterLoss = nullptr;
}

bool ReadingWindowLife::takesLoss() const {
    return s_.settings.reconnectWhenLost && acq_.isOpen() && !leaving_;
}

void ReadingWindowLife::portLost() {
    if (!takesLoss() || reconnecting()) return;
    const std::string why = s_.LinkPort.errorText();
    tellTraffic(s_, why.empty() ? "link lost" : "link lost: " + why);
    markRecording(s_, LinkMark::Lost);
    title_ = window_.windowTitle();
    // Not from inside the port's own report of the loss.
    reconnectTimer_ = s_.pump.schedule(0, [this] {
        reconnectTimer_ = 0;
        bringLinkBack();
    });
}

void ReadingWindowLife::bringLinkBack() {
    // End or the close box may come during the attempts, and the window
    // go with them: what runs after the routine asks whether it is still
    // here.
    const auto run = std::make_shared<Run>();
    run_ = run;
    const QPointer<ReadingWindowLife> self(this);
    Session& s = s_;
    ReconnectProgress progress;
    progress.attempting = [this, self](int n) {
        if (!self || leaving_) return;
        window_.setWindowTitle(title_ + " - Link lost: reconnecting (attempt " +
                               QString::number(n) + ")...");
    };
    progress.attempted = [&s](const ReconnectAttempt& a) {
        if (a.failure.empty()) return;
        std::string words = "reconnect attempt " + std::to_string(a.number) + ": " + a.failure;
        if (a.pauseUs > 0) words += "; next attempt in " + pauseWords(a.pauseUs);
        tellTraffic(s, words);
    };
    progress.stopRequested = [run] { return run->cancel; };

    const ReconnectOutcome outcome = meterlink::reconnect(s, {}, progress);
    if (!self || run->cancel) return; // left meanwhile: the window told the end itself
    run_.reset();
    window_.setWindowTitle(title_);
    switch (outcome.end) {
    case ReconnectEnd::Resumed:
        tellTraffic(s_, "link back after " + attemptsWords(outcome.attempts));
        markRecording(s_, LinkMark::Back);
        acq_.restart();
        return;
    case ReconnectEnd::OtherMeter:
    case ReconnectEnd::GaveUp:
        tellTraffic(s_, "link not resumed: " + outcome.words);
        markRecording(s_, outcome.end == ReconnectEnd::OtherMeter ? LinkMark::OtherMeter
                                                                  : LinkMark::GaveUp);
        s_.dialogs.message("Link lost: " + outcome.words + ".", "Error", platform::Buttons::Ok,
                           platform::Icon::Critical);
        end();
        return;
    case ReconnectEnd::Cancelled:
        // The program is ending.
        tellTraffic(s_, "link not resumed: " + outcome.words);
        markRecording(s_, LinkMark::GaveUp);
        return;
    }
}

void ReadingWindowLife::abandonReconnecting() {
    if (reconnectTimer_) s_.pump.cancel(reconnectTimer_);
    const bool wasReconnecting = reconnecting();
    reconnectTimer_ = 0;
    if (run_) {
        run_->cancel = true;
        run_.reset();
        s_.pump.wakeUp(); // a pause between attempts ends now
    }
    if (!wasReconnecting) return;
    tellTraffic(s_, "link not resumed: reconnecting was cancelled");
    markRecording(s_, LinkMark::GaveUp);
}

} // namespace readings
