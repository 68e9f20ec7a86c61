#pragma once

#include <QImage>
#include <string>

namespace platform {

// Prints a picture of a window.
class Printer {
public:
    virtual ~Printer() = default;
    // Returns false when nothing was printed (no printer and the operator
    // cancelled the print dialog, or the printer failed); errorText() says why.
    virtual bool printImage(const QImage& image, const std::string& jobName) = 0;
    virtual std::string errorText() const = 0;
};

} // namespace platform
