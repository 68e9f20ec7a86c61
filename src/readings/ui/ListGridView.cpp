#include "readings/ui/ListGridView.h"

#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ui/WidgetKit.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <iterator>
#include <vector>

namespace readings {

namespace {

bool listeningForTest = false;

// A cell as the general item painter draws a text-only item: the selection's
// colour behind a selected cell, the text on one line, left and centred
// vertically within the style's text margins, and the focus frame around
// the current cell while the grid has the keyboard.
//
// Cells are kept as pictures of their text and states, and copied when the
// same cell comes again: the cell ahead of the newest reading is blank,
// current and framed at every frame (the style's rounded focus frame costs
// more to draw than all the frame's readings), and a meter's readings
// mostly repeat from one to the next, where drawing a text's characters
// costs twenty times the copy.
class PlainCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : nullptr;
        const QString text = index.data(Qt::DisplayRole).toString();
        // A text of more than one line is left to the general painter.
        if (!style || text.contains(u'\n')) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        if (paintKept(p, option, text, style)) return;
        paintCell(p, option, text, style);
    }

  private:
    static void paintCell(QPainter* p, const QStyleOptionViewItem& option, const QString& text,
                          QStyle* style) {
        const QWidget* view = option.widget;
        const QPalette::ColorGroup group = platform::colourGroupOf(option);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) p->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        if (!text.isEmpty()) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            const QRect box = option.rect.adjusted(margin, 0, -margin, 0);
            p->save();
            p->setClipRect(option.rect, Qt::IntersectClip);
            p->setFont(option.font);
            p->setPen(
                option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            // One line, left, centred as the general painter centres a line
            // (its ascent and descent in the box), drawn without laying the
            // text out for line breaks first.
            const QFontMetricsF metrics(option.font);
            const qreal baseline = box.top() +
                                   (box.height() - (metrics.ascent() + metrics.descent())) / 2 +
                                   metrics.ascent();
            p->drawText(QPointF(box.left(), baseline), text);
            p->restore();
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.rect = option.rect;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor =
                option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, view);
        }
    }

    // Copies the kept picture of this cell (made first if need be). False
    // where a picture cannot stand for the cell: a background that is not
    // one plain colour.
    bool paintKept(QPainter* p, const QStyleOptionViewItem& option, const QString& text,
                   QStyle* style) const {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!view || !view->viewport()->autoFillBackground() || !p->device()) return false;
        // On paper (or into a recording) the text stays text.
        const int device = p->device()->devType();
        if (device != QInternal::Widget && device != QInternal::Image &&
            device != QInternal::Pixmap)
            return false;
        const QWidget* viewport = view->viewport();
        const QBrush ground = viewport->palette().brush(viewport->backgroundRole());
        if (ground.style() != Qt::SolidPattern || ground.color().alpha() != 255) return false;
        const qreal ratio = p->device()->devicePixelRatio();
        const auto states = option.state & (QStyle::State_Selected | QStyle::State_HasFocus |
                                            QStyle::State_Active | QStyle::State_Enabled);
        // The font's key is long to make; the cells share one font.
        if (!(option.font == keyedFont_) || fontKey_.isEmpty()) {
            keyedFont_ = option.font;
            fontKey_ = option.font.key();
        }
        const Key key{qHash(text),
                      int(states),
                      option.rect.size(),
                      ratio,
                      ground.color().rgba(),
                      option.palette.cacheKey(),
                      fontKey_,
                      text};
        auto it =
            std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
        if (it == kept_.end()) {
            // In the format the cell is painted into, so the frame's soft edges
            // are blended exactly as they would be there.
            QImage::Format format = QImage::Format_ARGB32_Premultiplied;
            if (p->device()->devType() == QInternal::Image)
                format = static_cast<const QImage*>(p->device())->format();
            QImage picture((QSizeF(option.rect.size()) * ratio).toSize(), format);
            picture.setDevicePixelRatio(ratio);
            picture.fill(ground.color());
            {
                QPainter painter(&picture);
                painter.setRenderHints(p->renderHints());
                QStyleOptionViewItem at(option);
                at.rect.moveTo(0, 0);
                paintCell(&painter, at, text, style);
            }
            // The oldest picture makes room.
            if (kept_.size() < kMostKept) {
                kept_.push_back({key, std::move(picture)});
                it = std::prev(kept_.end());
            } else {
                it = kept_.begin() + static_cast<std::ptrdiff_t>(oldest_);
                *it = {key, std::move(picture)};
                oldest_ = (oldest_ + 1) % kMostKept;
            }
        }
        // The picture is opaque (it begins as the plain background): copied
        // as it stands, not blended.
        const QPainter::CompositionMode mode = p->compositionMode();
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(option.rect.topLeft(), it->picture);
        p->setCompositionMode(mode);
        return true;
    }

    // Compared field by field, the cheap ones first.
    struct Key {
        std::size_t textHash;
        int states;
        QSize size;
        qreal ratio;
        QRgb ground;
        qint64 palette;
        QString font;
        QString text;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Key key;
        QImage picture;
    };
    // Enough for the texts of the last few frames and the cell states.
    static constexpr std::size_t kMostKept = 64;
    mutable std::vector<Kept> kept_;
    mutable std::size_t oldest_ = 0; // where the next picture goes once full
    mutable QFont keyedFont_;
    mutable QString fontKey_;
};

} // namespace

ListGridView::ListGridView(int rows, int columns, platform::Clock& clock, platform::EventPump& pump,
                           QWidget* parent)
    : QTableWidget(rows, columns, parent), clock_(clock), pump_(pump) {
    setItemDelegate(new PlainCellDelegate(this));
}

ListGridView::~ListGridView() {
    if (laterTimer_) pump_.cancel(laterTimer_);
}

void ListGridView::setListeningForTest(bool listening) {
    listeningForTest = listening;
}

bool ListGridView::listening() const {
    return listeningForTest || QAccessible::isActive();
}

void ListGridView::moveCurrentTo(int row, int column) {
    if (currentRow() == row && currentColumn() == column) return;
    const std::int64_t now = clock_.nowUs();
    telling_ = listening() && now - announcedUs_ >= kAnnounceMs * 1000LL;
    moving_ = true;
    setCurrentCell(row, column);
    moving_ = false;
    if (telling_) {
        announcedUs_ = now;
        ++announcements_;
        if (laterTimer_) pump_.cancel(laterTimer_);
        laterTimer_ = 0;
    } else if (listening() && !laterTimer_) {
        const std::int64_t leftUs = announcedUs_ + kAnnounceMs * 1000LL - now;
        laterTimer_ =
            pump_.schedule(static_cast<int>(std::max<std::int64_t>(1, leftUs / 1000)), [this] {
                laterTimer_ = 0;
                announceNow();
            });
    }
    telling_ = false;
}

void ListGridView::announceNow() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    announcedUs_ = clock_.nowUs();
    ++announcements_;
    // The table's own telling of a move to this cell, from nowhere.
    QTableView::selectionChanged(selectionModel()->selection(), QItemSelection());
    QTableView::currentChanged(current, QModelIndex());
}

void ListGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (moving_ && !telling_)
        QAbstractItemView::currentChanged(current, previous); // repaint, nothing told
    else
        QTableView::currentChanged(current, previous);
}

void ListGridView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    if (moving_ && !telling_)
        QAbstractItemView::selectionChanged(selected, deselected);
    else
        QTableView::selectionChanged(selected, deselected);
}

} // namespace readings
