/*
 * Checks PrintWindowImage with a fake printer and with one that refuses. The picture sent to the
 * printer must equal the window's own grab, and a working print shows no message. A failed print
 * must put one message in the session's dialogs, and a cancelled print none.
 */
#include "MemoryWindowFixture.h"

#include "platform/ui/PrintWindow.h"

#include <QPushButton>

using namespace platform;

namespace {

// A printer that refuses, for a reason of its own choosing.
class RefusingPrinter : public platform::Printer {
  public:
    // The result and the error text are fixed at construction, so one class can stand for each way
    // a print can end without printing.
    RefusingPrinter(platform::PrintResult result, std::string why)
        : result_(result), why_(std::move(why)) {}
    platform::PrintResult printImage(const QImage&, const std::string&) override { return result_; }
    std::string errorText() const override { return why_; }

  private:
    platform::PrintResult result_;
    std::string why_;
};

class PrintWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { testApp(); }
    FakeSession f;
};

TEST_F(PrintWindowTest, PrintsThePictureOfTheWindowWithItsControls) {
    QWidget w;
    w.resize(200, 100);
    auto* b = new QPushButton("Print", &w);
    b->setGeometry(10, 10, 80, 30);
    w.show();
    PrintWindowImage(&w, f.printer, f.dialogs);
    ASSERT_EQ(f.printer.printed.size(), 1u);
    const QImage& image = f.printer.printed[0];
    EXPECT_EQ(image.size(), w.grab().toImage().size());
    // Comparing the whole image and not just its size shows that the child button is drawn into
    // the picture.
    EXPECT_EQ(image, w.grab().toImage());
    EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST_F(PrintWindowTest, AFailureIsShownAndACancelIsNot) {
    QWidget w;
    w.resize(50, 50);
    {
        RefusingPrinter broken(platform::PrintResult::Failed, "The printer could not be started.");
        PrintWindowImage(&w, broken, f.dialogs);
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_NE(f.dialogs.shown[0].text.find("could not be started"), std::string::npos);
    }
    {
        RefusingPrinter cancelled(platform::PrintResult::Cancelled, "");
        PrintWindowImage(&w, cancelled, f.dialogs);
        // The count is still one from the failed print above, so a message for the cancel would
        // make it two.
        EXPECT_EQ(f.dialogs.shown.size(), 1u) << "the operator's cancel needs no message";
    }
}

} // namespace
