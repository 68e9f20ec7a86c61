/*
 * A fixed-size window that draws an interface board from shapes, labels and painted pad images,
 * and fills a picture panel below with the text of a help topic. The constructor picks the help
 * topic, object name and title from the revision flag, lays out the board through buildBoard, and
 * then adds the panel and the Printer and OK buttons. Each time the window is shown or activated,
 * activated runs ShowHelpText again. That reads the topic from the help folder (else the program's
 * folder), keeps its lines in helpLines_ and paints them word-wrapped into the panel's image.
 */
#include "app/jumpers/JumperWindow.h"

#include "app/jumpers/HelpText.h"
#include "app/ui/PictureBox.h"
#include "app/ui/Shape.h"
#include "platform/TextFiles.h"
#include "platform/ui/PrintWindow.h"
#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <functional>

namespace app {

using platform::PrintWindowImage;
using session::Session;

namespace {

constexpr int kStandardTopic = 1376;
constexpr int kRevFTopic = 1380;

// A fixed drawing of part of the board, made once at the label's size.
QLabel* drawing(QWidget* parent, const char* name, int left, int top, int width, int height,
                const std::function<void(QPainter&, int w, int h)>& draw) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    platform::placeTwips(l, left, top, width, height);
    // The image takes the label's size after placeTwips, so the label must be placed before the
    // image is made.
    QImage img(l->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, img.width(), img.height());
    p.end();
    l->setPixmap(QPixmap::fromImage(img));
    return l;
}

// A column of `count` jumper pads centred on x, with letters beside the
// gaps between them (gap i gets letters[i]).
void padColumn(QPainter& p, double x, double h, int count, const char* letters, bool lettersLeft) {
    // Each pad gets an equal share of the height. For h 100 and count 4 the pitch is 25, the pad
    // is 12 wide (15.5 capped at 12) and the letters are 15 pixels.
    const double pitch = h / count;
    const double pad = std::min(pitch * 0.62, 12.0);
    QFont f = p.font();
    f.setPixelSize(std::max(8, static_cast<int>(pitch * 0.62)));
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < count; ++i) {
        const double cy = pitch * (i + 0.5);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xC8, 0xA0, 0x40));
        p.drawRect(QRectF(x - pad / 2, cy - pad / 2, pad, pad));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(x, cy), pad * 0.22, pad * 0.22);
        // Letters stand at the gaps between pads, so the last pad has no gap below it and takes no
        // letter.
        if (i + 1 < count && letters[i]) {
            const double gy = pitch * (i + 1);
            const QRectF box(lettersLeft ? x - pad / 2 - 12 : x + pad / 2 + 1, gy - 7, 11, 14);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, QString(QChar(letters[i])));
        }
    }
}

} // namespace

JumperWindow::JumperWindow(Session& s, platform::Printer& printer, bool revF, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), s_(s),
      printer_(printer), helpTopic_(revF ? kRevFTopic : kStandardTopic) {
    setObjectName(revF ? "frmJRS232F" : "frmJRS232");
    platform::setWindowRole(this, session::WindowRole::Other);
    setWindowTitle(revF ? "RS232/485 Digital Interface Board  Rev F"
                        : "RS232/485 Digital Interface Board");
    setFont(platform::font("MS Sans Serif", 8.25));
    setFixedSize(platform::twips(9465), platform::twips(6765));
    // The main menu shows the hourglass while this window is open; not here.
    setCursor(Qt::ArrowCursor);

    buildBoard(revF);

    Picture1_ = new PictureBox(this);
    Picture1_->setObjectName("Picture1");
    platform::placeTwips(Picture1_, 0, 3480, 9375, 2775);

    cmdPrinter_ = new QPushButton("Printer", this);
    cmdPrinter_->setObjectName("cmdPrinter");
    platform::placeTwips(cmdPrinter_, 6600, 6300, 1215, 375);
    cmdOK_ = new QPushButton("OK", this);
    cmdOK_->setObjectName("cmdOK");
    platform::placeTwips(cmdOK_, 7920, 6300, 1215, 375);

    connect(cmdPrinter_, &QPushButton::clicked, this,
            [this] { PrintWindowImage(this, printer_, s_.dialogs); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { close(); });
}

void JumperWindow::buildBoard(bool revF) {
    const std::uint32_t black = s_.colours.ClrBlack;

    auto* outline = new Shape(black, 2, this);
    outline->setObjectName("Shape1");
    platform::placeTwips(outline, revF ? 450 : 480, revF ? 75 : 120, 7215, 3375);

    // The eight-position block, position 1 at the top.
    auto* block = new Shape(black, 2, this);
    block->setObjectName("Shape14");
    platform::placeTwips(block, 600, 240, 615, 1815);
    // The cells are painted on a label that is a child of the block shape and covers it fully, so
    // they sit inside its border.
    drawing(block, "", 0, 0, 615, 1815, [](QPainter& p, int w, int h) {
        // Eight cells share the height less 4 pixels at top and bottom. For h 120 the pitch is 14
        // and the first cell runs from 6.8 to 15.2, half the width wide with its left half black.
        const double pitch = (h - 8.0) / 8;
        for (int i = 0; i < 8; ++i) {
            const QRectF cell(w * 0.25, 4 + pitch * i + pitch * 0.2, w * 0.5, pitch * 0.6);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawRect(cell);
            p.setBrush(Qt::black);
            p.drawRect(QRectF(cell.left(), cell.top(), cell.width() / 2, cell.height()));
        }
    });

    auto label = [this](const char* name, const char* text, int left, int top, int width,
                        int height) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(name);
        platform::placeTwips(l, left, top, width, height);
        return l;
    };
    label("Label1", " 1-", 240, 240, 360, 255)->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label("Label2", "8-", 240, 1800, 360, 255)->setAlignment(Qt::AlignRight | Qt::AlignBottom);

    QLabel* busLabel = label("Label7", "RS232   RS485  ", 600, 2640, 1095, 615);
    busLabel->setFont(platform::font("MS Sans Serif", 12));
    busLabel->setWordWrap(true);
    busLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    drawing(this, "Image1", 5640, 1320, 495, 975,
            [](QPainter& p, int w, int h) { padColumn(p, w * 0.4, h, 4, "abc", false); });
    // Revision F adds a two-column pad image with the letters facing outward, plus a "Rev F"
    // label. The standard board draws Image2 instead.
    if (revF) {
        drawing(this, "Image3", 6225, 375, 765, 690, [](QPainter& p, int w, int h) {
            padColumn(p, w * 0.3, h, 3, "cd", true);
            padColumn(p, w * 0.7, h, 3, "ef", false);
        });
        label("Label4", "Rev F", 1725, 3000, 900, 285)
            ->setFont(platform::font("MS Sans Serif", 9.75));
    } else {
        drawing(this, "Image2", 3840, 360, 495, 735,
                [](QPainter& p, int w, int h) { padColumn(p, w * 0.4, h, 3, "de", false); });
    }

    // The six-way connector: a solid body with its border, pins numbered beside it.
    auto* body = new QLabel(this);
    body->setObjectName("Shape3");
    platform::setBackground(body, s_.colours.ClrGrey);
    platform::placeTwips(body, 6360, 1320, 1575, 975);
    // The border has the body's rectangle and is made after it, so as the later sibling it is
    // stacked above the grey body.
    auto* border = new Shape(black, 2, this);
    border->setObjectName("Shape12");
    platform::placeTwips(border, 6360, 1320, 1575, 975);
    QLabel* pins = label("Label3", "6\n5\n4\n3\n2\n1", 8040, 1200, 135, 1215);
    pins->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void JumperWindow::ShowHelpText() {
    // The panel is cleared before painting because each activation paints the text again.
    Picture1_->clear();
    // An empty helpFolder falls back to appFolder.
    const std::string& folder = s_.helpFolder.empty() ? s_.appFolder : s_.helpFolder;
    const auto text = app::readTopic(folder, helpTopic_);
    // helpLines_ keeps exactly what is painted, for helpLines() to report.
    std::vector<std::string>& lines = helpLines_;
    if (text)
        lines = app::shownLines(*text);
    else
        lines = {"The help text for this window is missing (" + app::fileName(helpTopic_, ".S10") +
                     " or " + app::fileName(helpTopic_, ".R10") + " in " +
                     platform::nameForMessage(folder) + ").",
                 "See the manual of your meter for the jumper settings."};

    QPainter p(&Picture1_->image());
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const int margin = platform::twips(60);
    const int width = Picture1_->width() - 2 * margin;
    int y = 0;
    for (const std::string& line : lines) {
        // Long lines wrap at a blank rather than run off the panel.
        const QRect r = fm.boundingRect(QRect(margin, y, width, 10000), Qt::TextWordWrap,
                                        platform::latin1(line));
        // Measuring in a 10000-pixel-tall box gives the wrapped text's own height, which both
        // sizes the drawing box and advances y.
        p.drawText(QRect(margin, y, width, r.height()), Qt::TextWordWrap, platform::latin1(line));
        // Each line advances at least one font height, so an empty line still leaves a blank row.
        y += std::max(r.height(), fm.height());
    }
    p.end();
    Picture1_->update();
}

void JumperWindow::activated() {
    ShowHelpText();
    cmdOK_->setEnabled(true);
}

void JumperWindow::showOnTop() {
    show();
    raise();
    activateWindow();
    // activated is called directly as well, because showing or activating a window that is already
    // visible and active may send neither event.
    activated();
}

bool JumperWindow::event(QEvent* e) {
    // Every activation, not only the first show, reloads the help text, so returning to the window
    // reads the files again.
    if (e->type() == QEvent::WindowActivate) activated();
    return QWidget::event(e);
}

void JumperWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Showing reloads the text too, so it is there even when no activation follows the show.
    activated();
}

} // namespace app
