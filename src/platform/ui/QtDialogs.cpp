/*
 * Answers the Dialogs calls with Qt message, input and file dialogs. Most calls block in their
 * box's own exec() and map the button pressed back to an Answer or to a button index. chooseOpen
 * instead shows an application-modal box without waiting and returns an OpenQuestion handle whose
 * callback runs at most once: when the box finishes, or when the caller calls answer(). The
 * counter answeringFromBox is shared by every open question. It makes a box whose own finished
 * signal is running be deleted later rather than at once.
 */
#include "platform/ui/QtDialogs.h"

#include "platform/ui/WidgetKit.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace platform {

namespace {
// Maps an Answer to its Qt button. A value outside the switch gives NoButton.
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

// Exclamation is shown as Qt's Warning icon; any other value gives no icon.
QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// A box of buttons that say what they do; `made` gets them in order.
void fillChoiceBox(QMessageBox& box, const std::string& text, const std::string& title,
                   const std::vector<std::string>& buttons, int defaultIndex, int escapeIndex,
                   Icon icon, std::vector<QPushButton*>& made) {
    box.setWindowTitle(latin1(title));
    box.setText(latin1(text));
    box.setIcon(qtIcon(icon));
    // Every caption becomes an ActionRole button, so Qt gives none of them an accept or reject
    // meaning. `made` lists them in caption order, so index i is the i-th caption.
    for (const std::string& caption : buttons)
        made.push_back(box.addButton(latin1(caption), QMessageBox::ActionRole));
    // An index outside the buttons, such as -1, gives nullptr, and the box keeps Qt's own default
    // or escape button.
    const auto at = [&made](int i) {
        return i >= 0 && i < int(made.size()) ? made[std::size_t(i)] : nullptr;
    };
    if (QPushButton* b = at(defaultIndex)) box.setDefaultButton(b);
    if (QPushButton* b = at(escapeIndex)) box.setEscapeButton(b);
}

// When the clicked button is none of `made`, or no button was clicked at all, escapeIndex stands
// as the answer.
int chosenIndex(const QMessageBox& box, const std::vector<QPushButton*>& made, int escapeIndex) {
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return int(i);
    return escapeIndex;
}

// How many open questions are being answered from their box's own signal:
// a box is not deleted in the middle of it, but after.
int answeringFromBox = 0;

// The box of chooseOpen: shown modal to the operator without a loop of its
// own, so whatever waits underneath goes on.
class QtOpenQuestion : public OpenQuestion {
  public:
    // The box is the connection's context, so the connection ends with the box. The lambda reads
    // the box through the QPointer and falls back to escapeIndex once the box is gone. The counter
    // is raised around answer() so that close() defers deleting the box whose signal is still
    // running.
    QtOpenQuestion(QMessageBox* box, std::vector<QPushButton*> made, int escapeIndex,
                   std::function<void(int)> answered)
        : box_(box), made_(std::move(made)), escapeIndex_(escapeIndex),
          answered_(std::move(answered)) {
        finished_ = QObject::connect(box, &QDialog::finished, box, [this] {
            const int index = box_ ? chosenIndex(*box_, made_, escapeIndex_) : escapeIndex_;
            ++answeringFromBox;
            answer(index); // may drop this handle: nothing of it is used after
            --answeringFromBox;
        });
    }
    // Dropping the handle closes and removes the box without ever calling `answered`.
    ~QtOpenQuestion() override { close(); }
    QtOpenQuestion(const QtOpenQuestion&) = delete;
    QtOpenQuestion& operator=(const QtOpenQuestion&) = delete;

    // done_ makes the callback run once at most. The callback is moved to a local and the box
    // closed first, so the callback may destroy this handle safely: nothing of the handle is
    // touched after it.
    void answer(int index) override {
        if (done_) return;
        done_ = true;
        std::function<void(int)> answered = std::move(answered_);
        answered_ = nullptr;
        close();
        if (answered) answered(index); // may drop this handle: nothing of it is used after
    }

  private:
    // Disconnecting first keeps any later finished signal from reaching this handle. box_ is
    // cleared before the box goes, so a second close() returns at once.
    void close() {
        QObject::disconnect(finished_);
        if (!box_) return;
        QMessageBox* box = box_;
        box_ = nullptr;
        box->hide();
        if (answeringFromBox > 0)
            box->deleteLater();
        else
            delete box;
    }

    // A QPointer, so it reads null if the box is deleted elsewhere.
    QPointer<QMessageBox> box_;
    std::vector<QPushButton*> made_;
    int escapeIndex_;
    std::function<void(int)> answered_;
    bool done_ = false;
    QMetaObject::Connection finished_;
};

// Enter's button when the caller names none: the first of the set, e.g. Yes for YesNoCancel.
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
    return show(text, title, buttons, icon, std::nullopt);
}

Answer QtDialogs::askYesNo(const std::string& text, const std::string& title, Icon icon,
                           Answer defaultAnswer) {
    return show(text, title, Buttons::YesNo, icon, defaultAnswer);
}

// message and askYesNo both arrive here. The button set follows `buttons`, and exec() returns the
// standard button pressed.
Answer QtDialogs::show(const std::string& text, const std::string& title, Buttons buttons,
                       Icon icon, std::optional<Answer> defaultAnswer) {
    QMessageBox box;
    box.setWindowTitle(latin1(title));
    box.setText(latin1(text));
    box.setIcon(qtIcon(icon));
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
    // A box closed without any of these buttons counts as Ok in a lone-Ok box and as Cancel
    // otherwise, even in a YesNo box that shows no Cancel.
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
    if (auto* line = box.findChild<QLineEdit*>()) keepFirstLine(line);
    // Only an accepted dialog gives text, so an accepted empty line returns "" while a cancel
    // returns nullopt.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return bytes(box.textValue());
}

std::optional<std::string> QtDialogs::saveFile(const std::string& title,
                                               const std::string& filter) {
    const QString name =
        QFileDialog::getSaveFileName(nullptr, latin1(title), QString(), latin1(filter));
    // getSaveFileName gives an empty name on cancel, which becomes nullopt. The chosen name is
    // returned with toStdString, not with bytes().
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

void QtDialogs::beep() {
    QApplication::beep();
}

// Blocks in the box's own exec(); the box lives on the stack and goes on return.
int QtDialogs::choose(const std::string& text, const std::string& title,
                      const std::vector<std::string>& buttons, int defaultIndex, int escapeIndex) {
    QMessageBox box;
    std::vector<QPushButton*> made;
    fillChoiceBox(box, text, title, buttons, defaultIndex, escapeIndex, Icon::Question, made);
    box.exec();
    return chosenIndex(box, made, escapeIndex);
}

std::unique_ptr<OpenQuestion> QtDialogs::chooseOpen(const std::string& text,
                                                    const std::string& title,
                                                    const std::vector<std::string>& buttons,
                                                    int defaultIndex, int escapeIndex, Icon icon,
                                                    std::function<void(int)> answered) {
    // The box is made on the heap and owned through the returned handle, which deletes it in
    // close(). The handle is built before show(), so finished is connected before the operator can
    // answer.
    auto* box = new QMessageBox;
    std::vector<QPushButton*> made;
    fillChoiceBox(*box, text, title, buttons, defaultIndex, escapeIndex, icon, made);
    auto question =
        std::make_unique<QtOpenQuestion>(box, std::move(made), escapeIndex, std::move(answered));
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return question;
}

} // namespace platform
