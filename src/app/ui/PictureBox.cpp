/*
 * Keeps a retained QImage as the widget's contents: paintEvent copies it to the screen at the
 * origin, resizeEvent rebuilds it at the new size and keeps what was drawn, and isBlank compares
 * every pixel with the palette's Window colour.
 */
#include "app/ui/PictureBox.h"

#include <QPainter>
#include <QPalette>

namespace app {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::clear() {
    image_.fill(palette().color(QPalette::Window));
    update();
}

bool PictureBox::isBlank() const {
    const QRgb bg = palette().color(QPalette::Window).rgb();
    for (int y = 0; y < image_.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        for (int x = 0; x < image_.width(); ++x)
            if (line[x] != bg) return false;
    }
    return true;
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void PictureBox::resizeEvent(QResizeEvent*) {
    // Any size change, shrinking included, makes a new image filled with the background and copies
    // the old one in at the origin, so pixels beyond the new size are lost.
    if (image_.size() == size()) return;
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(palette().color(QPalette::Window));
    QPainter p(&grown);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = grown;
}

} // namespace app
