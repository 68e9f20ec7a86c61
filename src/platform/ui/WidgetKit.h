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
#include <string>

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

// The program's own windows say what they are when they are made, so the
// main menu can tell them from message boxes and other applications, and
// knows which to put away when it becomes the active window again.
enum class WindowKind {
    Communications, // hidden when the main menu takes over
    ClosedOnReturn, // reading windows the main menu closes when it is back
    Other,          // every other window of the program
};
void registerWindow(QWidget* window, WindowKind kind);
// The registered top-level windows of `kind`.
QList<QWidget*> windowsOf(WindowKind kind);
bool isProgramWindow(const QWidget* window);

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
