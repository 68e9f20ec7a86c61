#pragma once

#include "platform/Printer.h"

namespace platform {

// The default printer; where the system has none, the print dialog (which
// can print to a PDF file) is offered instead.
class QtPrinter : public Printer {
  public:
    PrintResult printImage(const QImage& image, const std::string& jobName) override;
    std::string errorText() const override { return error_; }

  private:
    std::string error_;
};

} // namespace platform
