// The real boxes, answered the way an operator would: a button clicked, or
// Enter or Escape pressed, while the box waits in its own event loop.

#include "platform/ui/QtDialogs.h"
#include "TestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// Acts on the next modal box as soon as it is up; a box nobody answers is
// closed after a while so a failing test cannot hang.
class Operator {
  public:
    explicit Operator(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        testApp();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    bool acted() const { return acted_; }
    // What the box said, seen while it was up.
    QString title, text;

  private:
    void look() {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        if (acted_) {
            // Still up long after the answer: the answer did not close it.
            if (++stale_ > 200) box->close();
            return;
        }
        acted_ = true;
        title = box->windowTitle();
        if (auto* m = qobject_cast<QMessageBox*>(box)) text = m->text();
        if (auto* i = qobject_cast<QInputDialog*>(box)) text = i->labelText();
        act_(box);
    }
    std::function<void(QWidget*)> act_;
    QTimer timer_;
    bool acted_ = false;
    int stale_ = 0;
};

std::function<void(QWidget*)> click(QMessageBox::StandardButton which) {
    return [which](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        QAbstractButton* b = box->button(which);
        ASSERT_NE(b, nullptr) << "no such button on the box";
        QTest::mouseClick(b, Qt::LeftButton);
    };
}

std::function<void(QWidget*)> press(Qt::Key key) {
    return [key](QWidget* w) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        if (!w->isAncestorOf(target)) target = w;
        QTest::keyClick(target, key);
    };
}

const char* name(Answer a) {
    switch (a) {
    case Answer::Ok:
        return "Ok";
    case Answer::Cancel:
        return "Cancel";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    case Answer::Retry:
        return "Retry";
    case Answer::Abort:
        return "Abort";
    case Answer::Ignore:
        return "Ignore";
    }
    return "?";
}

QMessageBox::StandardButton buttonOf(Answer a) {
    switch (a) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Retry:
        return QMessageBox::Retry;
    case Answer::Abort:
        return QMessageBox::Abort;
    case Answer::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

// Every button of every set answers as itself; Enter answers the first
// button, the one a box offers when nobody chose another.
TEST(QtDialogs, EveryButtonOfEverySetReturnsItsAnswerAndEnterTheFirst) {
    struct Set {
        Buttons buttons;
        std::vector<Answer> answers; // first: what Enter gives
    } sets[] = {
        {Buttons::Ok, {Answer::Ok}},
        {Buttons::OkCancel, {Answer::Ok, Answer::Cancel}},
        {Buttons::YesNo, {Answer::Yes, Answer::No}},
        {Buttons::YesNoCancel, {Answer::Yes, Answer::No, Answer::Cancel}},
        {Buttons::RetryCancel, {Answer::Retry, Answer::Cancel}},
        {Buttons::AbortRetryIgnore, {Answer::Abort, Answer::Retry, Answer::Ignore}},
    };
    platform::QtDialogs dialogs;
    for (const Set& set : sets) {
        for (Answer a : set.answers) {
            SCOPED_TRACE(name(a));
            Operator op(click(buttonOf(a)));
            EXPECT_EQ(dialogs.message("Take the Meter out", " ", set.buttons, Icon::Critical), a);
            EXPECT_TRUE(op.acted());
        }
        SCOPED_TRACE("Enter");
        Operator op(press(Qt::Key_Return));
        EXPECT_EQ(dialogs.message("Question", "Error", set.buttons, Icon::Question),
                  set.answers.front());
        EXPECT_EQ(op.title, "Error");
        EXPECT_EQ(op.text, "Question");
    }
}

TEST(QtDialogs, OkOnTheModeCBoxIsOkAndEscapeIsCancel) {
    platform::QtDialogs dialogs;
    const std::string text = "Take the Meter out of Display Mode C and then select OK";
    {
        Operator op(click(QMessageBox::Ok));
        EXPECT_EQ(dialogs.message(text, " ", Buttons::OkCancel, Icon::Critical), Answer::Ok);
        EXPECT_EQ(op.text.toStdString(), text);
        EXPECT_EQ(op.title, " ");
    }
    {
        Operator op(press(Qt::Key_Escape));
        EXPECT_EQ(dialogs.message(text, " ", Buttons::OkCancel, Icon::Critical), Answer::Cancel);
    }
}

// A question whose default is No: Enter leaves things as they are.
TEST(QtDialogs, YesNoQuestionsAnswerTheirDefaultOnEnter) {
    platform::QtDialogs dialogs;
    for (Answer fallback : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(name(fallback));
        {
            Operator op(press(Qt::Key_Return));
            EXPECT_EQ(dialogs.askYesNo("Change parameters ? ", " ", Icon::Question, fallback),
                      fallback);
            EXPECT_TRUE(op.acted());
        }
        for (Answer a : {Answer::Yes, Answer::No}) {
            Operator op(click(buttonOf(a)));
            EXPECT_EQ(dialogs.askYesNo("Change parameters ? ", " ", Icon::Question, fallback), a);
        }
    }
}

// A question whose buttons say what they do (the end of the run during a
// transfer into the meter): each button answers its own index, Enter the
// default and Escape the escape button.
TEST(QtDialogs, ChoiceButtonsAnswerTheirIndexEnterTheDefaultEscapeTheEscape) {
    platform::QtDialogs dialogs;
    const std::vector<std::string> buttons = {
        "Stop after the transfer", "Stop now, leaving the meter partly written", "Cancel"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Operator op([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                if (b->text().toStdString() == buttons[std::size_t(i)])
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        EXPECT_EQ(dialogs.choose("Under way.", " ", buttons, 0, 2), i);
    }
    {
        Operator op(press(Qt::Key_Return));
        EXPECT_EQ(dialogs.choose("Under way.", " ", buttons, 0, 2), 0);
    }
    {
        Operator op(press(Qt::Key_Escape));
        EXPECT_EQ(dialogs.choose("Under way.", " ", buttons, 0, 2), 2);
    }
}

// The same question left standing: it returns at once with the box up and
// modal, so the caller's own waits go on; the box answers through the
// callback (a button its index, Enter the default, Escape the escape), or
// the handle answers for it and closes it, or dropping the handle closes
// it unanswered.
TEST(QtDialogs, AnOpenQuestionStandsWhileTheCallerGoesOn) {
    testApp();
    platform::QtDialogs dialogs;
    const std::vector<std::string> buttons = {
        "Stop after the transfer", "Stop now, leaving the meter partly written", "Cancel"};
    const auto boxUp = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const struct {
        const char* what;
        std::function<void(QMessageBox*)> act;
        int answer;
    } cases[] = {
        {"the second button",
         [&](QMessageBox* box) {
             for (QAbstractButton* b : box->buttons())
                 if (b->text().toStdString() == buttons[1]) QTest::mouseClick(b, Qt::LeftButton);
         },
         1},
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 0},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> answers;
        auto question = dialogs.chooseOpen("Under way.", " ", buttons, 0, 2, Icon::Question,
                                           [&answers](int i) { answers.push_back(i); });
        ASSERT_NE(question, nullptr);
        settle();
        QMessageBox* box = boxUp();
        ASSERT_NE(box, nullptr) << "the box stands, modal";
        EXPECT_EQ(box->text(), "Under way.");
        EXPECT_TRUE(answers.empty());
        c.act(box);
        settle();
        EXPECT_EQ(answers, std::vector<int>{c.answer});
        EXPECT_EQ(boxUp(), nullptr);
        question->answer(0); // answered already: nothing more
        EXPECT_EQ(answers, std::vector<int>{c.answer});
    }
    {
        SCOPED_TRACE("answered by the program");
        std::vector<int> answers;
        auto question = dialogs.chooseOpen("Under way.", " ", buttons, 0, 2, Icon::Question,
                                           [&answers](int i) { answers.push_back(i); });
        settle();
        ASSERT_NE(boxUp(), nullptr);
        question->answer(0);
        EXPECT_EQ(answers, std::vector<int>{0});
        settle();
        EXPECT_EQ(boxUp(), nullptr);
    }
    {
        SCOPED_TRACE("dropped");
        std::vector<int> answers;
        auto question = dialogs.chooseOpen("Under way.", " ", buttons, 0, 2, Icon::Question,
                                           [&answers](int i) { answers.push_back(i); });
        settle();
        ASSERT_NE(boxUp(), nullptr);
        question.reset();
        settle();
        EXPECT_EQ(boxUp(), nullptr);
        EXPECT_TRUE(answers.empty());
    }
}

QLineEdit* lineOf(QWidget* box) {
    return box->findChild<QLineEdit*>();
}

QAbstractButton* dialogButton(QWidget* box, QDialogButtonBox::StandardButton which) {
    auto* buttons = box->findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(which) : nullptr;
}

TEST(QtDialogs, InputBoxGivesTheTypedBytesOrNothingWhenCancelled) {
    platform::QtDialogs dialogs;
    {
        // Typed, then OK: the text as Latin-1 bytes.
        Operator op([](QWidget* box) {
            QLineEdit* line = lineOf(box);
            ASSERT_NE(line, nullptr);
            QTest::keyClicks(line, "2A");
            line->insert(QString::fromLatin1("\xE9")); // no key for it in the test's keymap
            QTest::mouseClick(dialogButton(box, QDialogButtonBox::Ok), Qt::LeftButton);
        });
        EXPECT_EQ(dialogs.input("Enter the START character (2-Char Hex) = ", " ", ""),
                  std::optional<std::string>("2A\xE9"));
        EXPECT_EQ(op.text, "Enter the START character (2-Char Hex) = ");
        EXPECT_EQ(op.title, " ");
    }
    {
        // Enter takes the default text as it stands.
        Operator op(press(Qt::Key_Return));
        EXPECT_EQ(dialogs.input("Enter the SKIP number = ", " ", "12"),
                  std::optional<std::string>("12"));
    }
    {
        // OK on an empty box is an empty answer, not a cancel.
        Operator op([](QWidget* box) {
            QTest::mouseClick(dialogButton(box, QDialogButtonBox::Ok), Qt::LeftButton);
        });
        EXPECT_EQ(dialogs.input("Enter the SHOW number = ", " ", ""),
                  std::optional<std::string>(""));
    }
    for (auto cancel : std::vector<std::function<void(QWidget*)>>{
             [](QWidget* box) {
                 QTest::mouseClick(dialogButton(box, QDialogButtonBox::Cancel), Qt::LeftButton);
             },
             press(Qt::Key_Escape)}) {
        Operator op([&](QWidget* box) {
            QTest::keyClicks(lineOf(box), "07");
            cancel(box);
        });
        EXPECT_EQ(dialogs.input("Enter the SHOW number = ", " ", ""), std::nullopt);
        EXPECT_TRUE(op.acted());
    }
}

TEST(QtDialogs, InputBoxKeepsOnlyTheFirstLineOfAPaste) {
    platform::QtDialogs dialogs;
    Operator op([](QWidget* box) {
        QApplication::clipboard()->setText("23\n24");
        QTest::keyClick(lineOf(box), Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(dialogButton(box, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(dialogs.input("Enter the START character (2-Char Hex) = ", " ", ""),
              std::optional<std::string>("23"));
}

TEST(QtDialogs, SaveBoxGivesTheChosenNameOrNothingWhenCancelled) {
    platform::QtDialogs dialogs;
    {
        Operator op([](QWidget* box) {
            auto* files = qobject_cast<QFileDialog*>(box);
            ASSERT_NE(files, nullptr);
            files->reject();
        });
        EXPECT_EQ(dialogs.saveFile("Save Graph As", ".BMP files (*.BMP *.bmp)"), std::nullopt);
        EXPECT_EQ(op.title, "Save Graph As");
    }
}

} // namespace
