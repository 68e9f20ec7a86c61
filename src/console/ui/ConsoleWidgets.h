#pragma once

// The console on the main menu window's controls: the command box's keys,
// the indicators, the value box, the help area and the memory table window.

#include "console/ConsoleView.h"
#include "memory/ui/MemoryTableWindow.h"
#include "session/Session.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QString;
class QLineEdit;

namespace console {

class ConsoleWidgets : public QObject, public ConsoleView {
    Q_OBJECT
  public:
    struct Controls {
        QLabel* lblSendC = nullptr;
        QLabel* lblRcvC = nullptr;
        QLabel* lblValue = nullptr;
        QLineEdit* txtCommand = nullptr;
        QLineEdit* txtValue = nullptr;
    };
    // The help area is drawn by its owner.
    struct HelpArea {
        std::function<void()> clear;
        std::function<bool()> isBlank; // wiped by someone else since the last line
        std::function<void(int lineNo, const std::string& line)> drawLine; // from the top
    };
    // The memory table window: the one open, if any, and a new one.
    struct Grids {
        std::function<memory::MemoryTableWindow*()> open;
        std::function<memory::MemoryTableWindow*()> make;
    };

    ConsoleWidgets(session::Session& s, Controls controls, HelpArea help, Grids grids,
                   QObject* parent = nullptr);

    // The lines the help area shows, top to bottom.
    const std::vector<std::string>& helpLines() const { return lines_; }
    // The table window the console last showed (null once it is gone).
    memory::MemoryTableWindow* grid() const { return grid_; }

    // ConsoleView
    void setSendColour(std::uint32_t rgb) override;
    void setReceiveColour(std::uint32_t rgb) override;
    void setValueText(const std::string& text) override;
    void setValueCaption(const std::string& text) override;
    void focusCommand() override;
    void clearHelp() override;
    void printHelp(const std::string& line) override;
    void setTableColour(std::uint32_t rgb) override;
    session::CellTable& showTable() override;
    void tableWritten() override;
    void showHeldRam() override;
    void noteGarbledTable(const std::string& line) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // True (after saying why) when the line holds a character the meter
    // cannot be sent.
    bool refuseUnsendable(const QString& typed);
    void findOpenGrid();
    void applyTableColour();

    session::Session& s_;
    Controls c_;
    HelpArea help_;
    Grids grids_;
    std::vector<std::string> lines_;
    QPointer<memory::MemoryTableWindow> grid_;
    session::CellTable working_;
    std::uint32_t tableColour_ = 0x000000;
    bool enterDropped_ = false; // Enter pressed while the link was held
};

} // namespace console
