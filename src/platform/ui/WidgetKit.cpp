#include "platform/ui/WidgetKit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QStyleOption>
#include <QValidator>
#include <QWidget>
#include <cmath>

namespace platform {

namespace {

qsizetype lineBreakIn(const QString& text, qsizetype from = 0) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] == u'\n' || text[i] == u'\r') return i;
    return -1;
}

// Runs on every change of the box's text; accepts it all, cut to one line.
class FirstLineValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& text, int& caret) const override {
        text = firstLineOfInsertion(text, caret);
        return Acceptable;
    }
};

} // namespace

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

QString firstLineOfInsertion(QString text, int& caret) {
    const qsizetype cut = lineBreakIn(text);
    if (cut < 0) return text;
    // The box held one line before the change, so the first line break is
    // part of what was just inserted, and that insertion ends at the caret.
    // Keep what stands before the break and after the caret; a caret not
    // past the break (text set from code and the caret moved) ends the text.
    qsizetype end = caret > cut ? caret : text.size();
    text.remove(cut, end - cut);
    // Whatever still holds a break was not typed on one line either.
    if (const qsizetype more = lineBreakIn(text, cut); more >= 0) text.truncate(more);
    if (caret > cut) caret = static_cast<int>(cut);
    return text;
}

void keepFirstLine(QLineEdit* box) {
    box->setValidator(new FirstLineValidator(box));
}

namespace {
constexpr const char* kRoleProperty = "meterWindowRole";
}

void setWindowRole(QWidget* window, int role) {
    window->setProperty(kRoleProperty, role);
}

std::optional<int> windowRole(const QWidget* window) {
    if (!window) return std::nullopt;
    const QVariant role = window->property(kRoleProperty);
    if (!role.isValid()) return std::nullopt;
    return role.toInt();
}

QList<QWidget*> windowsWithRole(int role) {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (windowRole(w) == role) found.append(w);
    return found;
}

QPalette::ColorGroup colourGroupOf(const QStyleOption& option) {
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return (option.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
}

} // namespace platform
