#pragma once

// A persistent picture addressed in a window's own drawing units (the Plot's
// plot units, the Graph's graph units). The units are mapped to pixels here
// and nowhere else; everything drawn stays in image(), which the window
// repaints from, saves and prints.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>

namespace readings {

// The font of the Plot's and Graph's drawing areas.
QFont pictureFont();

// The units at the area's edges; y grows upward when top > bottom.
struct UnitRect {
    double left, top, right, bottom;
};

class UnitCanvas {
  public:
    // `pixels`: the drawing area's size; `dpi`: the screen's logical dots
    // per inch, so the font has the size it has on the screen.
    UnitCanvas(QSize pixels, UnitRect units, int dpi, QFont font);

    // Colours of the background (what clear() paints) and of lines and text.
    void setColours(QColor background, QColor ink);

    void clear();
    // A solid line (or a dotted one) `width` pixels wide; a line from a
    // point to itself is a dot. Parts beyond the area are cut off.
    void line(double x0, double y0, double x1, double y1, int width = 2, bool dotted = false);
    // A box filled with `colour`, corners at two opposite points.
    void fillBox(double x0, double y0, double x1, double y1, QColor colour);
    // Text (Latin-1 bytes) with the top-left corner of its box at (left, top).
    void text(double left, double top, const std::string& text);
    // Size of a text's box in units (positive).
    double textWidth(const std::string& text) const;
    double textHeight(const std::string& text) const;

    // The pixel a point of the units falls in.
    QPoint pixel(double x, double y) const;
    QColor ink() const { return ink_; }
    QColor background() const { return background_; }

    const QImage& image() const { return image_; }
    // Called after each change with the pixels it touched, so a window can
    // repaint just those.
    std::function<void(const QRect&)> changed;

  private:
    double px(double x) const;
    double py(double y) const;
    void notify(const QRect& pixels);

    QImage image_;
    UnitRect units_;
    QFont font_;
    double lineHeight_ = 0; // of the font, in pixels
    QColor background_ = Qt::white;
    QColor ink_ = Qt::black;
    double sx_, sy_; // pixels per unit
};

} // namespace readings
