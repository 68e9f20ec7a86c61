#include "readings/ui/PictureWindow.h"

#include "platform/TextFiles.h"
#include "platform/ui/PrintWindow.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QBuffer>
#include <QByteArray>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

namespace readings {

using platform::PrintWindowImage;
using session::Session;

namespace {

constexpr int kWidthTw = 9465;
constexpr int kHeightTw = 6765;
const char* const kNineBlanks = "         ";

} // namespace

void PicturePanel::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (canvas_) p.drawImage(e->rect(), canvas_->image(), e->rect());
}

PictureWindow::PictureWindow(Session& s, platform::Printer& printer,
                             std::function<void()> returnToMenu, readings::Variant variant,
                             const PictureWindowLayout& layout, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), s_(s),
      printer_(printer), life_(*this, s, variant, std::move(returnToMenu),
                               {[this] {
                                    Picture1->update(dirty_);
                                    dirty_ = QRegion();
                                },
                                [this] { firstShown(); }, [this] { stopRun(); }}) {
    setObjectName(layout.name);
    platform::setWindowRole(this, session::WindowRole::ClosedOnReturn);
    setWindowTitle(layout.caption);
    platform::placeTwips(this, 1260, 1080, kWidthTw, kHeightTw);
    setFixedSize(size());

    // Window background and window-text colours, for the window and the
    // picture alike.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    setPalette(pal);
    setAutoFillBackground(true);

    Picture1 = new PicturePanel(this);
    Picture1->setObjectName("Picture1");
    Picture1->setFocusPolicy(Qt::ClickFocus);
    platform::placeTwips(Picture1, layout.pictureLeft, layout.pictureTop, layout.pictureWidth,
                         layout.pictureHeight);
    canvas_ =
        std::make_unique<UnitCanvas>(Picture1->size(), layout.units, logicalDpiY(), pictureFont());
    canvas_->setColours(pal.color(QPalette::Base), pal.color(QPalette::Text));
    canvas_->clear();
    canvas_->changed = [this](const QRect& pixels) {
        dirty_ |= pixels;
        life_.frameChanged();
    };
    Picture1->setCanvas(canvas_.get());

    const QFont labelFont = platform::font("Times New Roman", 12);
    const QFont boxFont = platform::font("MS Sans Serif", 9.75);
    auto label = [&](const char* name, const char* caption, const int(&r)[4]) {
        auto* l = new QLabel(caption, Picture1);
        l->setObjectName(name);
        l->setFont(labelFont);
        platform::placeTwips(l, r[0], r[1], r[2], r[3]);
        return l;
    };
    auto box = [&](const char* name, const int(&r)[4]) {
        auto* t = new QLineEdit(QStringLiteral(" "), Picture1);
        t->setObjectName(name);
        t->setFont(boxFont);
        platform::placeTwips(t, r[0], r[1], r[2], r[3]);
        platform::keepFirstLine(t);
        t->installEventFilter(this);
        return t;
    };
    lblMidVal = label("lblMidVal", "Mid-Scale Value", {3225, 975, 1740, 315});
    txtMidVal = box("txtMidVal", {5100, 960, 1290, 360});
    lblSmallVal = label("lblSmallVal", "Small Division Value", {2925, 1500, 2115, 315});
    txtSmallVal = box("txtSmallVal", {5100, 1500, 1290, 360});
    lblThird = label(layout.thirdLabelName, layout.thirdLabelCaption, layout.thirdLabel);
    txtThird = box(layout.thirdBoxName, {5100, 2025, 1290, 390});
    cmdOK = new QPushButton("OK", Picture1);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setFont(platform::font("Times New Roman", 9.75));
    platform::placeTwips(cmdOK, 5100, 3000, 1290, 540);
    cmdOK->installEventFilter(this);

    const char* const names[6] = {"cmdPrint",    "cmdSave",     "cmdPause",
                                  "cmdContinue", "cmdNewScale", "cmdEnd"};
    const char* const captions[6] = {"Print", "Save", "Pause", "Continue", "New Scale", "End"};
    QPushButton* buttons[6];
    for (int i = 0; i < 6; ++i) {
        buttons[i] = new QPushButton(captions[i], this);
        buttons[i]->setObjectName(names[i]);
        buttons[i]->setFont(labelFont);
        const int* r = layout.buttons[i];
        platform::placeTwips(buttons[i], r[0], r[1], r[2], r[3]);
    }
    cmdPrint = buttons[0];
    cmdSave = buttons[1];
    cmdPause = buttons[2];
    cmdContinue = buttons[3];
    cmdNewScale = buttons[4];
    cmdEnd = buttons[5];
    cmdNewScale->installEventFilter(this);
    setTabOrder(txtMidVal, txtSmallVal);
    setTabOrder(txtSmallVal, txtThird);
    setTabOrder(txtThird, cmdOK);

    // Enter moves on through the entry, then presses OK.
    connect(txtMidVal, &QLineEdit::returnPressed, this, [this] { enterBox(txtSmallVal); });
    connect(txtSmallVal, &QLineEdit::returnPressed, this, [this] { enterBox(txtThird); });
    connect(txtThird, &QLineEdit::returnPressed, this, [this] { cmdOK->setFocus(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cmdPause, &QPushButton::clicked, this, [this] { pauseClicked(); });
    connect(cmdContinue, &QPushButton::clicked, this, [this] { continueClicked(); });
    connect(cmdNewScale, &QPushButton::clicked, this, [this] {
        if (!scaleEntryShown()) newScale();
    });
    connect(cmdEnd, &QPushButton::clicked, this, [this] { life_.end(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { printClicked(); });

    acquisition().subscribe([this](const std::string& reading) { onReading(reading); });
    setEntryShown(false);
}

PictureWindow::~PictureWindow() = default;

bool PictureWindow::scaleEntryShown() const {
    return !cmdOK->isHidden();
}

void PictureWindow::setEntryShown(bool shown) {
    for (QWidget* w : {static_cast<QWidget*>(lblMidVal), static_cast<QWidget*>(txtMidVal),
                       static_cast<QWidget*>(lblSmallVal), static_cast<QWidget*>(txtSmallVal),
                       static_cast<QWidget*>(lblThird), static_cast<QWidget*>(txtThird)})
        w->setVisible(shown);
    cmdOK->setEnabled(shown);
    cmdOK->setVisible(shown);
}

void PictureWindow::firstShown() {
    // Activation: the meter starts its output; the scale comes first.
    acquisition().open();
    cmdNewScale->setFocus(Qt::OtherFocusReason);
    // The focus reaches New Scale only once the window is active.
    if (!scaleEntryShown()) newScale();
}

bool PictureWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == cmdNewScale && e->type() == QEvent::FocusIn) {
        // New Scale taking the focus asks for a scale, by activation, click
        // or keyboard; not the focus coming back to it with the window.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) newScale();
    }
    if (watched == cmdOK && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdOK->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void PictureWindow::newScale() {
    stopRun();
    canvas_->clear();
    acquisition().pause();
    for (QLineEdit* t : {txtMidVal, txtSmallVal, txtThird})
        t->setText(kNineBlanks);
    setEntryShown(true);
    enterBox(txtMidVal);
}

void PictureWindow::enterBox(QLineEdit* box) {
    box->setFocus(Qt::OtherFocusReason);
    // Typing replaces the blanks the box starts with.
    box->selectAll();
}

void PictureWindow::okClicked() {
    if (!scaleEntryShown()) return;
    // The focus leaves the entry before it hides, so it does not fall on New
    // Scale (which would ask for a scale again).
    Picture1->setFocus(Qt::OtherFocusReason);
    setEntryShown(false);
    acquisition().startLoop();
    startRun();
}

void PictureWindow::pauseClicked() {
    Picture1->setFocus(Qt::OtherFocusReason);
    if (!acquisition().paused()) pauseRun();
    acquisition().pause();
}

void PictureWindow::continueClicked() {
    // With the entry showing, OK starts the drawing; Continue has nothing
    // to resume on the cleared picture.
    if (scaleEntryShown()) return;
    acquisition().resume();
    Picture1->setFocus(Qt::OtherFocusReason);
    continueRun();
}

void PictureWindow::saveClicked() {
    const std::optional<std::string> name =
        s_.dialogs.saveFile("Save Graph As", ".BMP files (*.BMP *.bmp);;.PNG files (*.PNG *.png)");
    if (!name || name->empty()) return;
    // The name as typed, no extension added: a name ending in .png gets a
    // PNG picture, any other a bitmap as always.
    const QString file = QString::fromStdString(*name);
    const char* format = file.endsWith(".png", Qt::CaseInsensitive) ? "PNG" : "BMP";
    // The picture is made whole in memory first and then replaces a file of
    // that name in one piece: a full disk leaves the old picture as it was.
    platform::FileReplacer out(*name);
    std::string why;
    if (out.open() != platform::FileReplacer::OpenStatus::Opened) {
        why = out.errorText();
    } else {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!canvas_->image().save(&buffer, format))
            why = "the picture could not be encoded";
        else if (!out.write(encoded.toStdString()) || !out.commit())
            why = out.errorText();
    }
    if (why.empty()) return;
    // A missing folder, a place that cannot be written, a full disk: the
    // operator must know the picture is not there. It stays on show to be
    // saved elsewhere.
    s_.dialogs.message("The picture could not be saved as " + platform::bytes(file) + " (" + why +
                           ").",
                       "Open Error", platform::Buttons::Ok, platform::Icon::Exclamation);
}

void PictureWindow::printClicked() {
    PrintWindowImage(this, printer_, s_.dialogs);
}

} // namespace readings
