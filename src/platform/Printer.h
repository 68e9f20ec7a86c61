#pragma once

#include <QImage>
#include <string>

namespace platform {

enum class PrintResult { Printed, Cancelled, Failed };

// Prints a picture of a window.
class Printer {
  public:
    virtual ~Printer() = default;
    // Cancelled: there is no default printer and the operator closed the
    // print dialog. Failed: errorText() says why.
    virtual PrintResult printImage(const QImage& image, const std::string& jobName) = 0;
    virtual std::string errorText() const = 0;
};

} // namespace platform
