/*
 * Shows the program's message boxes, questions, text input and save dialogs with Qt, each one
 * modal through exec(). The program's Buttons, Icon and Answer values are turned into
 * QMessageBox's standard buttons and icons, and the pressed button is turned back into an Answer.
 * choose() instead adds buttons of its own and answers with an index. Texts go in through
 * latin1().
 */
#include "platform/QtDialogs.h"

#include "platform/WidgetKit.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {
// A value outside the enum gives NoButton.
QMessageBox::StandardButton standardButton(Answer a) {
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

// The leftmost button of each set as show() builds it below; for example, RetryCancel gives Retry.
// An unknown value gives Ok.
Answer firstAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    case Buttons::RetryCancel:
        return Answer::Retry;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    }
    return Answer::Ok;
}
} // namespace

Answer QtDialogs::message(const std::string& text, const std::string& title, Buttons buttons,
                          Icon icon) {
    // No default is named, so Enter answers the set's first button.
    return show(text, title, buttons, icon, std::nullopt);
}

Answer QtDialogs::askYesNo(const std::string& text, const std::string& title, Icon icon,
                           Answer defaultAnswer) {
    // Only askYesNo lets the caller choose which of Yes and No Enter gives.
    return show(text, title, Buttons::YesNo, icon, defaultAnswer);
}

Answer QtDialogs::show(const std::string& text, const std::string& title, Buttons buttons,
                       Icon icon, std::optional<Answer> defaultAnswer) {
    QMessageBox box;
    box.setWindowTitle(latin1(title));
    box.setText(latin1(text));
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::Ok:
        set = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case Buttons::RetryCancel:
        set = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    case Buttons::AbortRetryIgnore:
        set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    }
    box.setStandardButtons(set);
    // Enter answers the first button unless the caller names another.
    const Answer enter = defaultAnswer ? *defaultAnswer : firstAnswer(buttons);
    box.setDefaultButton(standardButton(enter));
    // exec() blocks until the box is answered.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    // Any result that is none of the buttons, as when the box is closed without one, counts as Ok
    // for a box with only Ok and as Cancel otherwise.
    default:
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

std::optional<std::string> QtDialogs::input(const std::string& prompt, const std::string& title,
                                            const std::string& defaultText) {
    QInputDialog box;
    box.setWindowTitle(latin1(title));
    box.setLabelText(latin1(prompt));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(latin1(defaultText));
    // The dialog's own QLineEdit, found among its children, gets keepFirstLine(); without one the
    // dialog runs as it is.
    if (auto* line = box.findChild<QLineEdit*>()) keepFirstLine(line);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    // A rejected dialog gave nullopt above; an accepted one with empty text gives an empty string.
    return bytes(box.textValue());
}

std::optional<std::string> QtDialogs::saveFile(const std::string& title,
                                               const std::string& filter) {
    const QString name =
        QFileDialog::getSaveFileName(nullptr, latin1(title), QString(), latin1(filter));
    // An empty name is taken as the dialog cancelled. The chosen name comes back as UTF-8 through
    // toStdString(), not through bytes().
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

void QtDialogs::beep() {
    QApplication::beep();
}

// Buttons appear in the order given, and a button's index is the answer. An index outside the
// list, such as -1, sets no default or escape button.
int QtDialogs::choose(const std::string& text, const std::string& title,
                      const std::vector<std::string>& buttons, int defaultIndex, int escapeIndex) {
    QMessageBox box;
    box.setWindowTitle(latin1(title));
    box.setText(latin1(text));
    box.setIcon(QMessageBox::Question);
    std::vector<QPushButton*> made;
    for (const std::string& caption : buttons)
        made.push_back(box.addButton(latin1(caption), QMessageBox::ActionRole));
    const auto at = [&made](int i) {
        return i >= 0 && i < int(made.size()) ? made[std::size_t(i)] : nullptr;
    };
    if (QPushButton* b = at(defaultIndex)) box.setDefaultButton(b);
    if (QPushButton* b = at(escapeIndex)) box.setEscapeButton(b);
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return int(i);
    // When none of the added buttons was clicked, the escape index is returned as given, even when
    // it is outside the list, such as -1.
    return escapeIndex;
}

} // namespace platform
