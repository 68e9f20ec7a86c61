// One-line boxes: what a paste, a drop or a text set from code leaves in
// them.

#include "platform/ui/WidgetKit.h"
#include "TestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(OneLineBox, PasteKeepsItsFirstLineAndTheTextAroundIt) {
    testApp();
    struct Case {
        const char* before;
        int caret;
        const char* pasted;
        const char* after;
        int caretAfter;
    } cases[] = {
        {"", 0, "*1B1\n*1C0", "*1B1", 4},
        {"", 0, "*1B1\r\n*1C0\r\n", "*1B1", 4},
        {"*1", 2, "B1\r*1C0", "*1B1", 4},
        {"*1C", 2, "B\nX", "*1BC", 3},      // the text after the caret stays
        {"ab", 2, "\nzz\nyy", "ab", 2},     // a paste that starts with a break adds nothing
        {"", 0, "one line", "one line", 8}, // no break: as pasted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        QLineEdit box;
        platform::keepFirstLine(&box);
        box.setText(c.before);
        box.setCursorPosition(c.caret);
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box.text(), c.after);
        EXPECT_EQ(box.cursorPosition(), c.caretAfter);
        // The box still takes typing.
        QTest::keyClicks(&box, "9");
        EXPECT_EQ(box.text().count('9'), QString(c.after).count('9') + 1);
    }
}

TEST(OneLineBox, TextSetFromCodeKeepsItsFirstLine) {
    testApp();
    QLineEdit box;
    platform::keepFirstLine(&box);
    box.setText("*1B1\n*1C0");
    EXPECT_EQ(box.text(), "*1B1");
    box.setText("plain");
    EXPECT_EQ(box.text(), "plain");
}

TEST(OneLineBox, InsertionEndingAtTheCaret) {
    struct Case {
        const char* text;
        int caret;
        const char* kept;
        int caretAfter;
    } cases[] = {
        {"a\nb", 3, "a", 1},    {"aX\nYbc", 4, "aXbc", 2}, {"aX\nY\nZbc", 6, "aXbc", 2},
        {"a\nb", 0, "a", 0},    {"abc", 1, "abc", 1},      {"\r\n", 2, "", 0},
        {"x\ry\nz", 3, "x", 1}, // a break still left after the cut ends the text
    };
    for (const Case& c : cases) {
        int caret = c.caret;
        EXPECT_EQ(platform::firstLineOfInsertion(QString::fromLatin1(c.text), caret), c.kept)
            << c.text;
        EXPECT_EQ(caret, c.caretAfter) << c.text;
    }
}

} // namespace
