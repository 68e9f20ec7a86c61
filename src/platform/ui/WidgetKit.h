#pragma once

// Small helpers shared by every window: twips to pixels, Latin-1 texts at
// the widget edge, colours held as 0xRRGGBB.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

class QLineEdit;
class QStyleOption;
class QWidget;

namespace platform {

// 1440 twips an inch at the screen's logical DPI.
int twips(int t);
QRect twipsRect(int left, int top, int width, int height);
// Places `w` at a rectangle given in twips.
void placeTwips(QWidget* w, int left, int top, int width, int height);

QFont font(const char* family, double points, bool bold = true);

inline QString latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string bytes(const QString& s) {
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}
inline QColor colour(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
// Background colour of a label or other plain widget.
void setBackground(QWidget* w, std::uint32_t rgb);

// A window may carry a role: a small number set on it by whoever makes it
// and read back by whoever gathers windows. What each number means belongs
// to them; an enum of their own passes as its number.
void setWindowRole(QWidget* window, int role);
// The role `window` carries; none for a window nobody tagged (a message
// box, a null window).
std::optional<int> windowRole(const QWidget* window);
// The top-level windows that carry `role`.
QList<QWidget*> windowsWithRole(int role);

template <typename Role>
requires std::is_enum_v<Role>
void setWindowRole(QWidget* window, Role role) {
    setWindowRole(window, static_cast<int>(role));
}
template <typename Role>
requires std::is_enum_v<Role> QList<QWidget*> windowsWithRole(Role role) {
    return windowsWithRole(static_cast<int>(role));
}

// A one-line box keeps only the first line of what is pasted or dropped
// into it (or set from code): the rest of a paste never reaches the text,
// so nothing the box does not show can be sent or stored.
void keepFirstLine(QLineEdit* box);
// The text as the box would keep it: the first line of the insertion that
// ends at `caret` (the text after the caret stays). A caret past the cut
// moves to where the kept part of the insertion ends.
QString firstLineOfInsertion(QString text, int& caret);

// The palette's colour group an item is painted in, as the style's item
// painter chooses it: disabled, else normal while its window is active,
// else inactive.
QPalette::ColorGroup colourGroupOf(const QStyleOption& option);

} // namespace platform
