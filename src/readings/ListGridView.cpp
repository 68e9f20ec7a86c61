/*
 * A table that moves its current cell without having each move told to accessibility tools. A move
 * is told at most once per kAnnounceMs: a move inside that interval is made quietly, and one late
 * telling of whatever cell is then current is scheduled on the event pump. While moveCurrentTo
 * runs, moving_ and telling_ steer the currentChanged and selectionChanged overrides between the
 * table's telling handlers and the base view's plain repaint.
 */
#include "readings/ListGridView.h"

#include "platform/Clock.h"
#include "platform/EventPump.h"

#include <QAccessible>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Shared by every grid in the process: while true, listening() holds even with no accessibility
// client active.
bool listeningForTest = false;

// A cell as the general item painter draws a text-only item: the selection's
// colour behind a selected cell, the text on one line, left and centred
// vertically within the style's text margins, and the focus frame around
// the current cell while the grid has the keyboard.
class PlainCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : nullptr;
        // Without a widget or its style, the base painter draws the cell as usual.
        if (!style) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // Disabled wins over active; an enabled grid without the active window uses the inactive
        // colours.
        const QPalette::ColorGroup group =
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                    : QPalette::Inactive;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) p->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            // Text sits one pixel inside the style's focus-frame margin on each side.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            const QRect box = option.rect.adjusted(margin, 0, -margin, 0);
            p->save();
            // drawText is told not to clip, so the cell's own rectangle limits the text instead.
            p->setClipRect(option.rect, Qt::IntersectClip);
            p->setFont(option.font);
            p->setPen(
                option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            p->drawText(box,
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                        text);
            p->restore();
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies the shared option fields (state, palette, direction) before the
            // focus-specific ones are set.
            focus.QStyleOption::operator=(option);
            focus.rect = option.rect;
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor =
                option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, view);
        }
    }
};

} // namespace

ListGridView::ListGridView(int rows, int columns, platform::Clock& clock, platform::EventPump& pump,
                           QWidget* parent)
    : QTableWidget(rows, columns, parent), clock_(clock), pump_(pump) {
    // The delegate is parented to the view, which deletes it with itself.
    setItemDelegate(new PlainCellDelegate(this));
}

ListGridView::~ListGridView() {
    // A pending late telling captures this, so it must not fire after destruction.
    if (laterTimer_) pump_.cancel(laterTimer_);
}

void ListGridView::setListeningForTest(bool listening) {
    listeningForTest = listening;
}

bool ListGridView::listening() const {
    return listeningForTest || QAccessible::isActive();
}

void ListGridView::moveCurrentTo(int row, int column) {
    // Same cell: no repaint, no telling and no timer.
    if (currentRow() == row && currentColumn() == column) return;
    const std::int64_t now = clock_.nowUs();
    // Told now only if someone listens and a full interval has passed since the last telling.
    telling_ = listening() && now - announcedUs_ >= kAnnounceMs * 1000LL;
    // Set only around setCurrentCell, so the overrides know the change comes from this move.
    moving_ = true;
    setCurrentCell(row, column);
    moving_ = false;
    if (telling_) {
        announcedUs_ = now;
        ++announcements_;
        // This move was told, so a late telling still pending would repeat it.
        if (laterTimer_) pump_.cancel(laterTimer_);
        laterTimer_ = 0;
    } else if (listening() && !laterTimer_) {
        const std::int64_t leftUs = announcedUs_ + kAnnounceMs * 1000LL - now;
        laterTimer_ =
            pump_.schedule(static_cast<int>(std::max<std::int64_t>(1, leftUs / 1000)), [this] {
                // Cleared first, so a move made after this point can schedule again.
                laterTimer_ = 0;
                announceNow();
            });
    }
    telling_ = false;
}

void ListGridView::announceNow() {
    const QModelIndex current = currentIndex();
    // No current cell: nothing told, and the time and count of the last telling stay.
    if (!current.isValid()) return;
    announcedUs_ = clock_.nowUs();
    ++announcements_;
    // The table's own telling of a move to this cell, from nowhere.
    QTableView::selectionChanged(selectionModel()->selection(), QItemSelection());
    QTableView::currentChanged(current, QModelIndex());
}

void ListGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // A quiet move gets the base view's repaint only; any other change, including the user's own
    // moves, goes through the table's telling handlers.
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
