#include "platform/WidgetKit.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace ui {

int twips(int t) {
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
    return static_cast<int>(std::lround(t * dpi / 1440.0));
}

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

void placeTwips(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twipsRect(left, top, width, height));
}

QFont font(const char* family, double points, bool bold) {
    // The windows were laid out for these faces; with no metric twin on the
    // system, prefer the narrow Arial twin over a wider default so captions
    // stay inside their boxes.
    static const bool substituted = [] {
        for (const char* face : {"Tahoma", "Verdana", "MS Sans Serif"})
            QFont::insertSubstitutions(
                QString::fromLatin1(face),
                {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        return true;
    }();
    (void)substituted;
    QFont f{QString::fromLatin1(family)};
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void setBackground(QWidget* w, std::uint32_t rgb) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour(rgb));
    p.setColor(QPalette::Base, colour(rgb));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace ui
