#pragma once

// The Display window's big caption: a reading in very large characters,
// readable by assistive technology.

#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QWidget>
#include <array>
#include <vector>

namespace readings {

// The big caption of the Display window. It shows its text as a plain
// word-wrapped label aligned top left would, but a 72-point text is too big
// for the painter's glyph cache and would be rasterised from its outlines at
// every frame. Each glyph is drawn once into a small picture, kept, and
// copied; a new text repaints only the glyphs that differ from the old one.
class ReadingCaption : public QWidget {
    Q_OBJECT
  public:
    explicit ReadingCaption(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The reading as assistive technology reads it: what the caption shows,
    // without the blanks around it (a carriage return shows as a blank).
    QString spokenText() const;

  signals:
    // The caption shows another text (at most once a frame).
    void textChanged(const QString& text);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    // One glyph of the laid-out text: its picture goes at `rect`.
    struct Placed {
        int font;
        quint32 glyph;
        QPointF origin; // in the widget, device-independent pixels
        QImage picture; // null for a glyph that leaves no mark (a blank)
        QPoint at;      // where the picture goes, in device pixels
        QRect rect;     // what it covers in the widget
        bool operator==(const Placed& o) const {
            return font == o.font && glyph == o.glyph && origin == o.origin;
        }
    };
    std::vector<Placed> layOut(const QString& text);
    void place(Placed& g, const QRawFont& font);
    void relayOut();
    void forgetPictures();
    void announce(const QString& before);

    QString text_;
    std::vector<Placed> glyphs_;
    std::vector<QRawFont> fonts_;
    QHash<quint64, QImage> pictures_; // coverage, by font, glyph and sub-pixel offset
    std::array<QRgb, 256> ink_{};     // the ink at each coverage
    std::vector<QRgb> inked_;         // a glyph's picture in ink, as it is copied
    qreal pictureRatio_ = 0;
};

} // namespace readings
