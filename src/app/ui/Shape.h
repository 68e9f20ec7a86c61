#pragma once

#include <QWidget>
#include <cstdint>

namespace app {

// A rectangle drawn as a border only, as the windows use to frame their
// contents. Clicks pass through it to the window beneath.
class Shape : public QWidget {
  public:
    Shape(std::uint32_t borderRgb, int borderWidth, QWidget* parent);

    std::uint32_t borderColour() const { return rgb_; }
    int borderWidth() const { return width_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::uint32_t rgb_;
    int width_;
};

} // namespace app
