#pragma once

// For the platform's own files only: bytes handed to the system whole, or
// the system's reason why not.

#include <QFileDevice>
#include <QString>

#include <string>

namespace platform::detail {

// Writes all `size` bytes to `file`, which is open unbuffered so each write
// reaches the system at once (a buffered file would fail later, in a flush
// that may go unchecked). A write the system takes only in part (the disk
// filled in its middle) is followed by one for the rest, which then fails
// with the system's reason ("No space left on device") in `why`.
inline bool writeWhole(QFileDevice& file, const char* data, qint64 size, std::string& why) {
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0) {
            why = file.errorString().toStdString();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace platform::detail
