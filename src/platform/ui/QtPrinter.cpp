/*
 * Prints one image as a single page. It uses the default printer, or the printer chosen in a print
 * dialog when the system names none. error_ holds the reason for a Failed result and is cleared at
 * each call.
 */
#include "platform/ui/QtPrinter.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

PrintResult QtPrinter::printImage(const QImage& image, const std::string& jobName) {
    error_.clear();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(jobName));
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    if (!def.isNull()) {
        printer.setPrinterName(def.printerName());
    } else {
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("Print"));
        if (dialog.exec() != QDialog::Accepted) {
            return PrintResult::Cancelled;
        }
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        error_ = "The printer could not be started.";
        return PrintResult::Failed;
    }
    // The window's picture at its own size on paper, shrunk only if it
    // would not fit the page.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Example: a 600-pixel-wide image at 96 dpi on a 1200 dpi printer becomes 600*1200/96 = 7500
    // device pixels, 6.25 inches. Only when that exceeds the page's paint rectangle is it scaled
    // down, keeping its aspect. An image with no dpi counts as 96.
    const double perInch = printer.resolution();
    const double dpi = image.logicalDpiX() > 0 ? image.logicalDpiX() : 96.0;
    QSizeF size(image.width() * perInch / dpi, image.height() * perInch / dpi);
    if (size.width() > page.width() || size.height() > page.height())
        size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    painter.end();
    return PrintResult::Printed;
}

} // namespace platform
