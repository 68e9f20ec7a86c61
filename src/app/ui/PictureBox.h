#pragma once

#include <QImage>
#include <QWidget>

namespace app {

// A drawing area that keeps what is drawn on it: features paint into
// image() and call update(); the area repaints from the image after being
// covered.
class PictureBox : public QWidget {
  public:
    explicit PictureBox(QWidget* parent);

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    // Wipes the drawing to the background colour.
    void clear();
    // True when nothing is drawn.
    bool isBlank() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    QImage image_;
};

} // namespace app
