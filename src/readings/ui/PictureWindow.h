#pragma once

// What the Plot and Graph windows share: a drawing area that keeps its
// picture (drawn in the window's own units on a UnitCanvas), the scale entry
// inside it (three boxes, their labels and OK, Enter moving on), the six
// buttons below it, the meter's continuous output through the acquisition,
// Save as a bitmap and Print.

#include "platform/Printer.h"
#include "readings/UnitCanvas.h"
#include "readings/ui/ReadingWindowLife.h"
#include "session/Session.h"

#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace readings {

// The drawing area: shows the canvas's picture, repainted from it whenever
// the window is uncovered.
class PicturePanel : public QWidget {
  public:
    explicit PicturePanel(QWidget* parent) : QWidget(parent) {}
    void setCanvas(const UnitCanvas* canvas) { canvas_ = canvas; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    const UnitCanvas* canvas_ = nullptr;
};

// Places and captions of one window, in twips.
struct PictureWindowLayout {
    const char* name;
    const char* caption;
    int pictureLeft, pictureTop, pictureWidth, pictureHeight;
    UnitRect units;
    // The third entry (sweep time or initial count).
    const char* thirdLabelName;
    const char* thirdLabelCaption;
    int thirdLabel[4];
    const char* thirdBoxName;
    // cmdPrint, cmdSave, cmdPause, cmdContinue, cmdNewScale, cmdEnd
    int buttons[6][4];
};

class PictureWindow : public QWidget {
  public:
    ~PictureWindow() override;

    UnitCanvas& canvas() { return *canvas_; }
    readings::Acquisition& acquisition() { return life_.acquisition(); }
    // The scale entry boxes are showing.
    bool scaleEntryShown() const;

    PicturePanel* Picture1;
    QLabel* lblMidVal;
    QLineEdit* txtMidVal;
    QLabel* lblSmallVal;
    QLineEdit* txtSmallVal;
    QPushButton* cmdOK;
    QPushButton* cmdPrint;
    QPushButton* cmdSave;
    QPushButton* cmdPause;
    QPushButton* cmdContinue;
    QPushButton* cmdNewScale;
    QPushButton* cmdEnd;

  protected:
    // `returnToMenu` shows the main menu window again.
    PictureWindow(session::Session& s, platform::Printer& printer,
                  std::function<void()> returnToMenu, readings::Variant variant,
                  const PictureWindowLayout& layout, QWidget* parent);

    // What differs between the windows.
    virtual void startRun() = 0;                         // OK: start drawing
    virtual void onReading(const std::string& text) = 0; // one reading
    virtual void pauseRun() {}                           // before RdgPause is set by Pause
    virtual void continueRun() {}                        // after Continue sent the start command
    virtual void stopRun() {}                            // scale entry or End: no more drawing

    QLabel* lblThird;
    QLineEdit* txtThird;
    session::Session& s_;

    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void newScale();
    void enterBox(QLineEdit* box);
    void okClicked();
    void pauseClicked();
    void continueClicked();
    void firstShown();
    void saveClicked();
    void printClicked();
    void setEntryShown(bool shown);

    platform::Printer& printer_;
    std::unique_ptr<UnitCanvas> canvas_;
    // Readings come up to some 200 a second: the picture changes with
    // each, the screen catches up once a frame.
    QRegion dirty_; // changed since the last frame
    readings::ReadingWindowLife life_;
};

} // namespace readings
