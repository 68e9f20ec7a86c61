#include "platform/TextFiles.h"

#include "platform/WholeWrites.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

QString qtName(const std::string& name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// What stands at the name now, links followed.
ReadStatus kindAt(const QFileInfo& info) {
    if (!info.exists()) return ReadStatus::NotFound;
    if (info.isDir()) return ReadStatus::Folder;
    if (!info.isFile()) return ReadStatus::NotAFile;
    return ReadStatus::Read;
}

// Opens the file for reading. Where the system allows, the opening itself
// cannot block (something put in the file's place since it was looked at
// may be a pipe) and what was opened is looked at once more.
ReadStatus openForReading(QFile& file) {
#ifdef Q_OS_UNIX
    const QByteArray encoded = QFile::encodeName(file.fileName());
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReadStatus::NotFound;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? ReadStatus::Folder : ReadStatus::NotAFile;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ReadStatus::NotFound;
    }
#else
    if (!file.open(QIODevice::ReadOnly)) return ReadStatus::NotFound;
#endif
    return ReadStatus::Read;
}

} // namespace

FileRead readTextFile(const std::string& name, std::size_t maxBytes) {
    FileRead result;
    const QString qname = qtName(name);
    const QFileInfo info(qname);
    result.status = kindAt(info);
    if (result.status != ReadStatus::Read) return result;
    if (static_cast<std::size_t>(info.size()) > maxBytes) {
        result.status = ReadStatus::TooLarge;
        return result;
    }

    QFile file(qname);
    result.status = openForReading(file);
    if (result.status != ReadStatus::Read) return result;
    // The file may have grown since it was looked at: read one byte past the
    // cap at most, which is enough to tell.
    const auto limit = static_cast<qint64>(maxBytes) + 1;
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray piece = file.read(limit - bytes.size());
        if (piece.isEmpty()) break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadStatus::CannotRead;
    } else if (bytes.size() > static_cast<qsizetype>(maxBytes)) {
        result.status = ReadStatus::TooLarge;
    } else {
        result.bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return result;
}

FileReplacer::FileReplacer(const std::string& name)
    : file_(std::make_unique<QSaveFile>(qtName(name))) {}

// Without commit() the temporary file is removed here.
FileReplacer::~FileReplacer() = default;

FileReplacer::OpenStatus FileReplacer::open() {
    const QFileInfo info(file_->fileName());
    replaces_ = info.exists();
    switch (kindAt(info)) {
    case ReadStatus::Folder:
        fail("it is a folder");
        return OpenStatus::Folder;
    case ReadStatus::NotAFile:
        fail("it is not a plain file");
        return OpenStatus::NotAFile;
    default:
        break;
    }
    // Unbuffered: nothing is held back to fail unseen at commit().
    if (file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return OpenStatus::Opened;
    if (!QFileInfo(info.absolutePath()).isDir()) {
        fail("the folder does not exist");
        return OpenStatus::NoFolder;
    }
    // The system's words here would be about the hidden file, not the one
    // the operator named.
    fail("the file cannot be written there");
    return OpenStatus::CannotCreate;
}

bool FileReplacer::fail(std::string why) {
    failed_ = true;
    error_ = std::move(why);
    return false;
}

bool FileReplacer::write(const std::string& bytes) {
    if (failed_) return false;
    std::string why;
    if (!detail::writeWhole(*file_, bytes.data(), static_cast<qint64>(bytes.size()), why))
        return fail(std::move(why));
    return true;
}

bool FileReplacer::commit() {
    if (failed_) return false;
    // Whatever the file still holds back is written and checked here: the
    // file takes the named one's place only once all of it is on the disk.
    if (!file_->flush() || file_->error() != QFileDevice::NoError)
        return fail(file_->errorString().toStdString());
    if (!file_->commit()) return fail(file_->errorString().toStdString());
    return true;
}

std::string nameForMessage(const std::string& name) {
    const QByteArray latin1 = qtName(name).toLatin1();
    return std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
}

} // namespace platform
