/*
 * Keeps a picture of one window's drawing area as an RGB32 image and draws lines, filled boxes and
 * Latin-1 text into it at positions given in the window's own units. The constructor fixes the
 * pixels-per-unit scales from the area's size and the unit rectangle. px and py apply those
 * scales, and each drawing call floors the result to whole pixels, paints with a painter it ends
 * before returning, then passes the touched pixel rectangle to changed. Colours set by setColours
 * take effect on the next drawing or clear; nothing already drawn is repainted.
 */
#include "readings/UnitCanvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace readings {

namespace {

// Cuts the segment (a, b) to the rectangle [lo, hi] in both coordinates
// (Liang-Barsky); false when nothing of it is inside.
bool clipSegment(double& ax, double& ay, double& bx, double& by, double loX, double loY, double hiX,
                 double hiY) {
    // t runs from 0 at a to 1 at b, and each edge may raise the entry t0 or lower the exit t1.
    // Example: (-10,5) to (10,5) in [0,100] by [0,100] gives t0 = 0.5 from the left edge and t1 =
    // 1, so a becomes (0,5).
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - loX, hiX - ax, ay - loY, hiY - ay};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge is wholly outside when its start lies beyond the edge;
        // otherwise this edge does not cut it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // The new start is kept aside because b is still computed from the old a.
    const double nax = ax + t0 * dx, nay = ay + t0 * dy;
    bx = ax + t1 * dx;
    by = ay + t1 * dy;
    ax = nax;
    ay = nay;
    return true;
}

} // namespace

QFont pictureFont() {
    // The style hint lets a sans-serif face stand in when the named family is not installed.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

UnitCanvas::UnitCanvas(QSize pixels, UnitRect units, int dpi, QFont font)
    : image_(pixels, QImage::Format_RGB32), units_(units), font_(std::move(font)) {
    // Dots per inch divided by metres per inch, with 96 when no dpi is given; 96 gives 3780. The
    // image's resolution sets how many pixels a point size takes in the metrics below: 9.75 points
    // at 96 dpi is 13 pixels.
    const int dotsPerMeter = static_cast<int>(std::lround((dpi > 0 ? dpi : 96) / 0.0254));
    image_.setDotsPerMeterX(dotsPerMeter);
    image_.setDotsPerMeterY(dotsPerMeter);
    // The scale is negative when y grows upward: 300 pixels from top 100 to bottom 0 give sy_ =
    // -3, so py(100) = 0 and py(0) = 300.
    sx_ = pixels.width() / (units.right - units.left);
    sy_ = pixels.height() / (units.bottom - units.top);
    lineHeight_ = QFontMetricsF(font_, &image_).height();
    // background_ is still its default white here, so a later setColours needs clear() to repaint.
    image_.fill(background_);
}

void UnitCanvas::setColours(QColor background, QColor ink) {
    background_ = background;
    ink_ = ink;
}

double UnitCanvas::px(double x) const {
    return (x - units_.left) * sx_;
}
double UnitCanvas::py(double y) const {
    return (y - units_.top) * sy_;
}

QPoint UnitCanvas::pixel(double x, double y) const {
    // Uses floor rather than truncation, so a point just left of or above the area lands in pixel
    // -1, not 0.
    return QPoint(static_cast<int>(std::floor(px(x))), static_cast<int>(std::floor(py(y))));
}

void UnitCanvas::notify(const QRect& pixels) {
    if (changed) changed(pixels);
}

void UnitCanvas::clear() {
    image_.fill(background_);
    notify(image_.rect());
}

void UnitCanvas::line(double x0, double y0, double x1, double y1, int width, bool dotted) {
    double ax = px(x0), ay = py(y0), bx = px(x1), by = py(y1);
    // Far-off points (a reading's time far beyond the sweep) would overflow
    // the rasteriser: keep only what can show, with a margin for the pen.
    const double margin = 4.0 * width;
    // The margin is 8 pixels for the default width of 2.
    if (!clipSegment(ax, ay, bx, by, -margin, -margin, image_.width() + margin,
                     image_.height() + margin))
        return;
    // Snap to whole pixels, so a line of width w covers the w pixels from
    // the one its point falls in, and thin and thick lines differ exactly.
    const double half = width / 2.0;
    // With width 2 and pixel 10, the pen is centred at 11 and covers pixels 10 and 11; with width
    // 1 it is centred at 10.5 and covers pixel 10.
    const QPointF a(std::floor(ax) + half, std::floor(ay) + half);
    const QPointF b(std::floor(bx) + half, std::floor(by) + half);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (a == b) {
        p.fillRect(QRectF(std::floor(ax), std::floor(ay), width, width), ink_);
    } else {
        // Square caps extend a solid line half a width past each centre so its end pixels are
        // covered; flat caps keep the dots to the pattern.
        QPen pen(ink_, width, dotted ? Qt::DotLine : Qt::SolidLine,
                 dotted ? Qt::FlatCap : Qt::SquareCap, Qt::MiterJoin);
        p.setPen(pen);
        p.drawLine(a, b);
    }
    p.end();
    // One pixel more than the width around the centres covers the caps and the pen's half-width on
    // every side.
    const int reach = width + 1;
    notify(QRectF(a, b).normalized().toAlignedRect().adjusted(-reach, -reach, reach, reach));
}

void UnitCanvas::fillBox(double x0, double y0, double x1, double y1, QColor colour) {
    const double l = std::floor(std::min(px(x0), px(x1)));
    const double r = std::floor(std::max(px(x0), px(x1)));
    const double t = std::floor(std::min(py(y0), py(y1)));
    const double b = std::floor(std::max(py(y0), py(y1)));
    // Kept to the area (plus a pixel), so any height stays drawable.
    const QRectF area(-1, -1, image_.width() + 2, image_.height() + 2);
    // Both ends are floored and the far edge gets one more pixel, so the box covers the pixels its
    // corners fall in: corners at 10.3 and 20.7 give pixels 10 to 20.
    const QRectF box = QRectF(QPointF(l, t), QPointF(r + 1, b + 1)).intersected(area);
    if (box.isEmpty()) return;
    QPainter p(&image_);
    p.fillRect(box, colour);
    p.end();
    notify(box.toAlignedRect());
}

void UnitCanvas::text(double left, double top, const std::string& text) {
    const QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    QPainter p(&image_);
    p.setFont(font_);
    p.setPen(ink_);
    const QFontMetricsF m(font_, &image_);
    const QPointF at(std::floor(px(left)), std::floor(py(top)));
    // drawText places the baseline, so the ascent is added to put the top of the box at `top`.
    p.drawText(at + QPointF(0, m.ascent()), t);
    p.end();
    // Two extra pixels on each side take in glyph parts drawn beyond the advance and the line
    // height.
    notify(QRectF(at, QSizeF(m.horizontalAdvance(t), m.height()))
               .toAlignedRect()
               .adjusted(-2, -2, 2, 2));
}

double UnitCanvas::textWidth(const std::string& text) const {
    const QFontMetricsF m(font_, &image_);
    const QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // Pixels divided by pixels per unit: 40 pixels at a scale of 4 are 10 units. The absolute
    // value keeps the result positive whichever way the units run.
    return m.horizontalAdvance(t) / std::fabs(sx_);
}

double UnitCanvas::textHeight(const std::string&) const {
    // The text is not measured, because every line has the font's height, taken once in the
    // constructor.
    return lineHeight_ / std::fabs(sy_);
}

} // namespace readings
