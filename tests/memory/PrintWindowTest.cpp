#include "MemoryWindowFixture.h"

#include "platform/PrintWindow.h"

#include <QPushButton>

namespace {

// A printer that refuses, for a reason of its own choosing.
class RefusingPrinter : public platform::Printer {
  public:
    explicit RefusingPrinter(std::string why) : why_(std::move(why)) {}
    bool printImage(const QImage&, const std::string&) override { return false; }
    std::string errorText() const override { return why_; }

  private:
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
    PrintWindowImage(&w, f.s);
    ASSERT_EQ(f.printer.printed.size(), 1u);
    const QImage& image = f.printer.printed[0];
    EXPECT_EQ(image.size(), w.grab().toImage().size());
    EXPECT_EQ(image, w.grab().toImage());
    EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST_F(PrintWindowTest, AFailureIsShownAndACancelIsNot) {
    QWidget w;
    w.resize(50, 50);
    {
        RefusingPrinter broken("The printer could not be started.");
        Session s(f.port, f.clock, f.pump, f.dialogs, broken);
        PrintWindowImage(&w, s);
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_NE(f.dialogs.shown[0].text.find("could not be started"), std::string::npos);
    }
    {
        RefusingPrinter cancelled("Printing was cancelled.");
        Session s(f.port, f.clock, f.pump, f.dialogs, cancelled);
        PrintWindowImage(&w, s);
        EXPECT_EQ(f.dialogs.shown.size(), 1u) << "the operator's cancel needs no message";
    }
}

} // namespace
