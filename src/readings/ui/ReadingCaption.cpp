#include "readings/ui/ReadingCaption.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <utility>

namespace readings {

namespace {

// Glyph pictures kept at most; past it they are drawn afresh (a meter
// sending every character there is at every sub-pixel offset).
constexpr int kMostPictures = 512;

// A caption as it is read out: as shown (a carriage return shows as a
// blank), without the blanks around it.
QString spoken(QString caption) {
    caption.replace(u'\r', u' ');
    return caption.trimmed();
}

// The caption as assistive technology sees it: static text whose value and
// text are the reading, named by its accessible name. A painted widget has
// none of this of its own.
class ReadingCaptionAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ReadingCaptionAccessible(ReadingCaption* caption)
        : QAccessibleWidget(caption, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return reading();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Read-only text: no selection, no cursor, no geometry of its own.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = reading();
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(reading().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

  private:
    QString reading() const { return static_cast<const ReadingCaption*>(widget())->spokenText(); }
};

QAccessibleInterface* readingCaptionAccessible(const QString& className, QObject* object) {
    // The class name as the meta-object spells it, namespace included.
    if (className == QLatin1String(ReadingCaption::staticMetaObject.className()))
        if (auto* caption = qobject_cast<ReadingCaption*>(object))
            return new ReadingCaptionAccessible(caption);
    return nullptr;
}

} // namespace

ReadingCaption::ReadingCaption(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text) {
    static const bool installed = [] {
        QAccessible::installFactory(readingCaptionAccessible);
        return true;
    }();
    (void)installed;
}

QString ReadingCaption::spokenText() const {
    return spoken(text_);
}

void ReadingCaption::announce(const QString& before) {
    emit textChanged(text_);
    // Nothing is built while no assistive technology listens.
    if (!QAccessible::isActive()) return;
    QAccessibleTextUpdateEvent textEvent(this, 0, spoken(before), spokenText());
    QAccessible::updateAccessibility(&textEvent);
    QAccessibleValueChangeEvent valueEvent(this, spokenText());
    QAccessible::updateAccessibility(&valueEvent);
}

void ReadingCaption::setText(const QString& text) {
    if (text == text_) return;
    const QString before = std::exchange(text_, text);
    announce(before);
    if (pictures_.size() >= kMostPictures || devicePixelRatioF() != pictureRatio_) {
        relayOut();
        return;
    }
    std::vector<Placed> next = layOut(text_);
    // Only the glyphs that changed are painted again.
    QRegion changed;
    for (std::size_t i = 0; i < std::max(next.size(), glyphs_.size()); ++i) {
        if (i < next.size() && i < glyphs_.size() && next[i] == glyphs_[i]) continue;
        if (i < glyphs_.size()) changed += glyphs_[i].rect;
        if (i < next.size()) changed += next[i].rect;
    }
    glyphs_ = std::move(next);
    update(changed);
}

void ReadingCaption::relayOut() {
    forgetPictures();
    glyphs_ = layOut(text_);
    update();
}

void ReadingCaption::forgetPictures() {
    pictures_.clear();
    fonts_.clear();
    pictureRatio_ = devicePixelRatioF();
    const QRgb colour = qPremultiply(palette().color(foregroundRole()).rgba());
    for (unsigned a = 0; a < 256; ++a) {
        QRgb c = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const unsigned t = ((colour >> shift) & 0xFF) * a;
            c |= ((t + (t >> 8) + 0x80) >> 8) << shift;
        }
        ink_[a] = c;
    }
}

std::vector<ReadingCaption::Placed> ReadingCaption::layOut(const QString& caption) {
    std::vector<Placed> out;
    const QRectF box(rect());
    const QFont f(font(), this);
    const QFontMetricsF metrics(f);
    // The text is laid out as the painter lays out a plain text in a box:
    // a carriage return is a blank, a line feed breaks the line, tabs stop
    // every eight x widths,
    // lines break between words, and a code 9C separates variants of the
    // text of which the first that fits is shown.
    QString text = caption;
    for (QChar& c : text) {
        if (c == u'\r')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    const QStringList variants = text.split(QChar(0x9C));
    for (qsizetype v = 0; v < variants.size(); ++v) {
        if (variants[v].isEmpty()) return out; // nothing is drawn
        QTextLayout layout(variants[v], f, this);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        option.setAlignment(Qt::AlignLeft);
        option.setTextDirection(Qt::LeftToRight);
        option.setTabStopDistance(qRound(metrics.horizontalAdvance(u'x') * 8));
        layout.setTextOption(option);
        const qreal leading = metrics.leading();
        qreal width = 0;
        qreal height = -leading;
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max<qreal>(0, box.width()));
            // Lines stand on whole pixels.
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            width = std::max(width, line.naturalTextWidth());
            if (height >= box.height()) break;
        }
        layout.endLayout();
        if (v + 1 < variants.size() && !box.contains(QRectF(box.topLeft(), QSizeF(width, height))))
            continue;

        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            auto known = std::find(fonts_.begin(), fonts_.end(), raw);
            const int fontIndex = static_cast<int>(known - fonts_.begin());
            if (known == fonts_.end()) fonts_.push_back(raw);
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                Placed g{fontIndex, glyphs[i], box.topLeft() + positions[i], {}, {}, {}};
                place(g, raw);
                if (!g.picture.isNull()) out.push_back(std::move(g));
            }
        }
        return out;
    }
    return out;
}

void ReadingCaption::place(Placed& g, const QRawFont& font) {
    // The picture is drawn in device pixels at the glyph's offset within
    // its pixel, exactly as the painter would fill the outline there.
    const qreal ratio = pictureRatio_;
    const QPointF device = g.origin * ratio;
    QPoint whole(qFloor(device.x()), qFloor(device.y()));
    int dx = qRound((device.x() - whole.x()) * 64);
    int dy = qRound((device.y() - whole.y()) * 64);
    if (dx == 64) {
        whole.rx() += 1;
        dx = 0;
    }
    if (dy == 64) {
        whole.ry() += 1;
        dy = 0;
    }
    const quint64 key =
        (quint64(g.font) << 56) | (quint64(g.glyph) << 16) | (quint64(dx) << 8) | quint64(dy);
    auto it = pictures_.constFind(key);
    if (it == pictures_.constEnd()) {
        QImage picture;
        QPainterPath outline = font.pathForGlyph(g.glyph);
        if (!outline.isEmpty()) {
            outline.setFillRule(Qt::WindingFill);
            outline = QTransform(ratio, 0, 0, ratio, dx / 64.0, dy / 64.0).map(outline);
            const QRect bounds = outline.boundingRect().toAlignedRect();
            // Only the coverage is kept, a byte a pixel; the ink is put on
            // when the glyph is copied.
            QImage coverage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
            coverage.fill(Qt::transparent);
            {
                QPainter p(&coverage);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(-bounds.topLeft());
                p.fillPath(outline, Qt::white);
            }
            picture = coverage.convertToFormat(QImage::Format_Alpha8);
            picture.setOffset(bounds.topLeft());
            picture.setDevicePixelRatio(ratio);
        }
        it = pictures_.insert(key, picture);
    }
    g.picture = *it;
    if (g.picture.isNull()) return;
    g.at = whole + g.picture.offset();
    const QRect pixels(g.at, g.picture.size());
    g.rect = ratio == 1 ? pixels
                        : QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio)
                              .toAlignedRect();
}

void ReadingCaption::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect dirty = e->rect();
    for (const Placed& g : glyphs_) {
        if (!g.rect.intersects(dirty)) continue;
        // The ink at each coverage, as the painter blends a solid colour
        // into a transparent pixel.
        const QImage& coverage = g.picture;
        const int width = coverage.width(), height = coverage.height();
        inked_.resize(std::size_t(width) * height);
        QImage inked(reinterpret_cast<uchar*>(inked_.data()), width, height, width * 4,
                     QImage::Format_ARGB32_Premultiplied);
        inked.setDevicePixelRatio(coverage.devicePixelRatio());
        for (int y = 0; y < height; ++y) {
            const uchar* from = coverage.constScanLine(y);
            QRgb* to = inked_.data() + std::size_t(y) * width;
            for (int x = 0; x < width; ++x)
                to[x] = ink_[from[x]];
        }
        p.drawImage(QPointF(g.at) / pictureRatio_, inked);
    }
}

void ReadingCaption::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange ||
        e->type() == QEvent::EnabledChange)
        relayOut();
}

void ReadingCaption::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayOut();
}

} // namespace readings
