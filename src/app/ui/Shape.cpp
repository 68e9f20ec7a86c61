/*
 * Paints an unfilled rectangle in the given colour and pen width, drawn inside the widget so the
 * stroke is not clipped at its edges.
 */
#include "app/ui/Shape.h"

#include "platform/ui/WidgetKit.h"

#include <QPainter>
#include <QPen>

namespace app {

Shape::Shape(std::uint32_t borderRgb, int borderWidth, QWidget* parent)
    : QWidget(parent), rgb_(borderRgb), width_(borderWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPen pen(platform::colour(rgb_));
    pen.setWidth(width_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Keep the whole pen inside the widget.
    const int inset = width_ / 2;
    p.drawRect(rect().adjusted(inset, inset, -inset - (width_ % 2 ? 1 : 0),
                               -inset - (width_ % 2 ? 1 : 0)));
}

} // namespace app
