#include "link/ui/TrafficView.h"

#include "platform/ui/WidgetKit.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace meterlink {

std::size_t formattedLength(const TrafficLine& line, bool hex) {
    std::size_t text = std::max<std::size_t>(9, std::to_string(line.ms).size()) + 6;
    for (const char c : line.bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            text += 5; // <NUL>
        else if (b < 0x20 || b > 0x7E || b == '<')
            text += 4; // <CR>, <LF>, <1B>
        else
            ++text;
    }
    if (!hex) return text;
    const std::size_t hexColumn = line.bytes.empty() ? 0 : 3 * line.bytes.size() - 1;
    return std::max<std::size_t>(text, 9 + 6 + 40) + 2 + hexColumn;
}

// The rows are the lines the view has taken in, numbered from the first
// line the log kept after its start (or last clear): row r is line
// first_ + r, wherever the log holds it now.
class TrafficLines : public QAbstractListModel {
  public:
    TrafficLines(const TrafficLog& log, QObject* parent) : QAbstractListModel(parent), log_(log) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return text(index.row());
    }

    // The row as shown; empty for a line that has already left the log
    // (until the next catching up lets go of it too).
    QString text(int row) const {
        const TrafficLine* line = lineAt(row);
        return line ? QString::fromLatin1(formatTrafficLine(*line, hex_)) : QString();
    }

    std::size_t widest() const { return widest_; }
    bool hex() const { return hex_; }

    void setHex(bool hex) {
        hex_ = hex;
        measure(0, rows_, true);
        if (rows_ > 0) emit dataChanged(index(0), index(static_cast<int>(rows_) - 1));
    }

    void reload() {
        beginResetModel();
        const auto& lines = log_.lines();
        first_ = log_.added() - lines.size();
        rows_ = lines.size();
        measure(0, rows_, true);
        endResetModel();
    }

    bool upToDate() const {
        return log_.added() == first_ + rows_ && log_.added() - log_.lines().size() == first_;
    }

    // How many of the rows shown have left the log since the last time.
    std::size_t leaving() const {
        const std::uint64_t front = log_.added() - log_.lines().size();
        return front > first_
                   ? static_cast<std::size_t>(std::min<std::uint64_t>(front - first_, rows_))
                   : 0;
    }

    // What the log got and lost since the last time. Returns how many rows
    // left at the top; -1 when the rows were taken afresh.
    long catchUp() {
        const auto& lines = log_.lines();
        const std::uint64_t added = log_.added();
        const std::uint64_t front = added - lines.size();
        const std::uint64_t end = first_ + rows_;
        // Cleared behind the view's back, or all it shows is gone.
        if (added < end || front >= end) {
            reload();
            return -1;
        }
        const auto dropped = static_cast<std::size_t>(front > first_ ? front - first_ : 0);
        const auto fresh = static_cast<std::size_t>(added - end);
        if (dropped > 0 && dropped == fresh) {
            slide(dropped);
            return static_cast<long>(dropped);
        }
        if (dropped > 0) {
            beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
            first_ = front;
            rows_ -= dropped;
            endRemoveRows();
        }
        if (fresh > 0) {
            beginInsertRows({}, static_cast<int>(rows_), static_cast<int>(rows_ + fresh) - 1);
            rows_ += fresh;
            measure(rows_ - fresh, rows_, false);
            endInsertRows();
        }
        return static_cast<long>(dropped);
    }

  private:
    const TrafficLine* lineAt(int row) const {
        const auto& lines = log_.lines();
        const std::uint64_t front = log_.added() - lines.size();
        const std::uint64_t at = first_ + static_cast<std::uint64_t>(row);
        if (row < 0 || at < front || at - front >= lines.size()) return nullptr;
        return &lines[static_cast<std::size_t>(at - front)];
    }

    // As many lines came as left (the log is full): the rows stay as many
    // and each shows the line `n` below it, every index kept on a row (the
    // selection, the current row) going along with its line, or lost with
    // it. Removing rows and inserting as many again would lay out the whole
    // view at each catching up.
    void slide(std::size_t n) {
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& at : from)
            to << (std::size_t(at.row()) >= n ? index(at.row() - static_cast<int>(n))
                                              : QModelIndex());
        first_ += n;
        measure(rows_ - n, rows_, false);
        changePersistentIndexList(from, to);
        emit dataChanged(index(0), index(static_cast<int>(rows_) - 1), {Qt::DisplayRole});
    }

    // The widest of rows [from, to) widens the rows' common width; lines
    // that leave do not narrow it (until the rows are measured afresh).
    void measure(std::size_t from, std::size_t to, bool afresh) {
        if (afresh) widest_ = 0;
        for (std::size_t row = from; row < to; ++row)
            if (const TrafficLine* line = lineAt(static_cast<int>(row)))
                widest_ = std::max(widest_, formattedLength(*line, hex_));
    }

    const TrafficLog& log_;
    std::uint64_t first_ = 0;
    std::size_t rows_ = 0;
    std::size_t widest_ = 0;
    bool hex_ = false;
};

namespace {

constexpr char kFirstCell = 0x20; // the lines shown hold printable ASCII only
constexpr char kLastCell = 0x7E;

// The characters of the fixed-pitch font drawn once each, in one pair of
// colours, on cells one advance wide and one row high: a line is then put
// together by copying cells, where drawing it as text would shape it and
// blend each of its glyphs again at every frame (the whole view is new at
// each catching up while lines stream in).
class CharacterCells {
  public:
    CharacterCells(const QFont& font, QColor ink, QColor ground, QSize cell, qreal ratio)
        : font_(font), ink_(ink.rgba()), ground_(ground.rgba()), cell_(cell), ratio_(ratio) {
        const QSize pixels = (QSizeF(cell) * ratio).toSize();
        width_ = pixels.width();
        height_ = pixels.height();
        const int count = kLastCell - kFirstCell + 1;
        sheet_ = QImage(width_ * count, height_, QImage::Format_RGB32);
        sheet_.setDevicePixelRatio(ratio);
        sheet_.fill(ground);
        QPainter p(&sheet_);
        p.setFont(font);
        p.setPen(ink);
        const QFontMetricsF metrics(font);
        const qreal baseline =
            (cell.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
        for (int i = 0; i < count; ++i) {
            const qreal left = i * qreal(cell.width());
            p.setClipRect(QRectF(left, 0, cell.width(), cell.height()));
            p.drawText(QPointF(left, baseline), QString(QLatin1Char(char(kFirstCell + i))));
        }
    }

    bool fits(const QFont& font, QColor ink, QColor ground, QSize cell, qreal ratio) const {
        return ink_ == ink.rgba() && ground_ == ground.rgba() && cell_ == cell && ratio_ == ratio &&
               font_ == font;
    }

    // `text`'s characters [from, to) side by side, one cell each.
    QImage line(const QString& text, int from, int to) const {
        QImage out(width_ * (to - from), height_, QImage::Format_RGB32);
        out.setDevicePixelRatio(ratio_);
        const std::size_t rowBytes = std::size_t(width_) * 4;
        for (int y = 0; y < height_; ++y) {
            const uchar* sheetRow = sheet_.constScanLine(y);
            uchar* outRow = out.scanLine(y);
            for (int i = from; i < to; ++i) {
                const int c =
                    std::clamp<int>(text[i].unicode(), kFirstCell, kLastCell) - kFirstCell;
                std::memcpy(outRow + rowBytes * std::size_t(i - from),
                            sheetRow + rowBytes * std::size_t(c), rowBytes);
            }
        }
        return out;
    }

  private:
    QFont font_;
    QRgb ink_, ground_;
    QSize cell_;
    qreal ratio_;
    int width_ = 0, height_ = 0;
    QImage sheet_;
};

bool printableAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= kFirstCell && c.unicode() <= kLastCell;
    });
}

// A row as one line of text on the row's background: the selection's colour
// behind a selected row, the text from the left margin, and the focus frame
// around the current row while the view has the keyboard. Only the
// characters in sight are put together.
class TrafficLineDelegate : public QAbstractItemDelegate {
  public:
    TrafficLineDelegate(const TrafficLines& lines, QObject* parent)
        : QAbstractItemDelegate(parent), lines_(lines) {}

    static int margin(const QWidget* view) {
        return view ? view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1
                    : 2;
    }
    // The characters' pitch in whole pixels: each stands on its own cell.
    static int advance(const QFont& font) {
        return std::max(1, qRound(QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'))));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        const QPalette::ColorGroup group = platform::colourGroupOf(option);
        const bool selected = option.state & QStyle::State_Selected;
        const QBrush ground =
            option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base);
        if (selected) p->fillRect(option.rect, ground);
        const QString text = lines_.text(index.row());
        if (!text.isEmpty()) {
            const QColor ink =
                option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
            const int left = option.rect.left() + margin(view);
            const int step = advance(option.font);
            const QPaintDevice* device = p->device();
            if (ground.style() == Qt::SolidPattern && ground.color().alpha() == 255 && device &&
                printableAscii(text)) {
                // Only the characters within the view's width.
                const int width = view ? view->width() : option.rect.right();
                const int from = std::clamp((0 - left) / step, 0, int(text.size()));
                const int to = std::clamp((width - left) / step + 1, from, int(text.size()));
                const CharacterCells& cells =
                    cellsFor(option.font, ink, ground.color(), QSize(step, option.rect.height()),
                             device->devicePixelRatio());
                if (to > from)
                    p->drawImage(QPoint(left + from * step, option.rect.top()),
                                 cells.line(text, from, to));
            } else {
                const QFontMetricsF metrics(option.font);
                p->setFont(option.font);
                p->setPen(ink);
                p->drawText(
                    QPointF(left,
                            option.rect.top() +
                                (option.rect.height() - metrics.ascent() - metrics.descent()) / 2 +
                                metrics.ascent()),
                    text);
            }
        }
        if ((option.state & QStyle::State_HasFocus) && view) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = ground.color();
            view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, view);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {advance(option.font) * int(lines_.widest()) + 2 * margin(option.widget),
                QFontMetrics(option.font).height()};
    }

  private:
    const CharacterCells& cellsFor(const QFont& font, QColor ink, QColor ground, QSize cell,
                                   qreal ratio) const {
        for (const CharacterCells& cells : kept_)
            if (cells.fits(font, ink, ground, cell, ratio)) return cells;
        // Plain and selected rows, active and inactive: a few pairs at most.
        if (kept_.size() >= 8) kept_.clear();
        kept_.emplace_back(font, ink, ground, cell, ratio);
        return kept_.back();
    }

    const TrafficLines& lines_;
    mutable std::vector<CharacterCells> kept_;
};

} // namespace

TrafficView::TrafficView(const TrafficLog& log, QWidget* parent)
    : QTableView(parent), lines_(new TrafficLines(log, this)) {
    setModel(lines_);
    setItemDelegate(new TrafficLineDelegate(*lines_, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row a step, so the rows that leave at the top are the steps to go
    // back by to stay on the same lines.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    fitRows();
    // Following is the operator's choice, made by where they scroll to: the
    // end moving away from the view (more rows, or a row fewer in sight when
    // a long line brings the horizontal scroll bar) does not end it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { following_ = value >= verticalScrollBar()->maximum(); });
    // ...and the newest line stays in sight when it does.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int end) {
        if (following_) verticalScrollBar()->setValue(end);
    });
}

TrafficView::~TrafficView() = default;

void TrafficView::fitRows() {
    const int height = QFontMetrics(font()).height();
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
    fitColumn();
}

void TrafficView::fitColumn() {
    const int widest = TrafficLineDelegate::advance(font()) * int(lines_->widest()) +
                       2 * TrafficLineDelegate::margin(this);
    const int width = std::max(widest, viewport()->width());
    if (horizontalHeader()->sectionSize(0) != width) horizontalHeader()->resizeSection(0, width);
}

void TrafficView::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fitRows();
}

void TrafficView::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    fitColumn();
}

bool TrafficView::atEnd() const {
    return following_;
}

void TrafficView::catchUp() {
    if (lines_->upToDate()) return;
    const bool following = atEnd();
    const int top = verticalScrollBar()->value();
    // A current row that leaves hands over to the oldest row left (which
    // the view would scroll to: where the view goes is decided below).
    const bool autoScrolling = hasAutoScroll();
    setAutoScroll(false);
    // A selection reaching into the lines that leave keeps what stays.
    if (const int leaving = static_cast<int>(lines_->leaving())) {
        QItemSelection staying;
        for (const QItemSelectionRange& range : selectionModel()->selection())
            if (range.bottom() >= leaving)
                staying.select(lines_->index(std::max(range.top(), leaving)),
                               lines_->index(range.bottom()));
        if (staying != selectionModel()->selection())
            selectionModel()->select(staying, QItemSelectionModel::ClearAndSelect);
    }
    const int rowsBefore = lines_->rowCount();
    const bool hadCurrent = currentIndex().isValid();
    const long dropped = lines_->catchUp();
    if (hadCurrent && !currentIndex().isValid() && lines_->rowCount() > 0)
        selectionModel()->setCurrentIndex(lines_->index(0), QItemSelectionModel::NoUpdate);
    setAutoScroll(autoScrolling);
    fitColumn();
    // The rows are laid out now, once, so the scroll bar knows the new end
    // (with as many rows as before there is nothing to lay out: laying out
    // draws the scroll bars again).
    if (lines_->rowCount() != rowsBefore || dropped < 0) doItemsLayout();
    if (following || dropped < 0) {
        following_ = true;
        scrollToBottom();
    } else if (dropped > 0)
        verticalScrollBar()->setValue(std::max(0L, top - dropped));
}

void TrafficView::reload() {
    lines_->reload();
    fitColumn();
    doItemsLayout();
    following_ = true;
    scrollToBottom();
}

void TrafficView::setHex(bool hex) {
    const bool following = atEnd();
    lines_->setHex(hex);
    fitColumn();
    doItemsLayout();
    if (following) scrollToBottom();
}

bool TrafficView::hex() const {
    return lines_->hex();
}

QStringList TrafficView::shownLines() const {
    QStringList out;
    const int rows = lines_->rowCount();
    out.reserve(rows);
    for (int row = 0; row < rows; ++row)
        out << lines_->text(row);
    return out;
}

QString TrafficView::selectedText() const {
    QList<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList text;
    text.reserve(rows.size());
    for (const int row : rows)
        text << lines_->text(row);
    return text.join(u'\n');
}

void TrafficView::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TrafficView::keyPressEvent(QKeyEvent* e) {
    // The general view copies only the current row; the operator wants
    // every line selected.
    if (e == QKeySequence::Copy) {
        copySelection();
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

} // namespace meterlink
