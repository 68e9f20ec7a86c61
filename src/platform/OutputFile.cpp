#include "platform/OutputFile.h"

#include "platform/WholeWrites.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

class QtOutputFile : public OutputFile {
  public:
    explicit QtOutputFile(const QString& name) : file_(name) {}
    // Unbuffered: what was handed over is with the system when write()
    // returns, so a full disk shows here and now.
    bool open(bool append) {
        return file_.open(QIODevice::WriteOnly |
                          (append ? QIODevice::Append : QIODevice::Truncate) |
                          QIODevice::Unbuffered);
    }
    std::uint64_t size() const { return static_cast<std::uint64_t>(file_.size()); }

    bool write(std::string_view bytes) override {
        return detail::writeWhole(file_, bytes.data(), static_cast<qint64>(bytes.size()), error_);
    }
    std::string errorText() const override { return error_; }
    bool truncate(std::uint64_t size) override {
        // Closed first: what the file object still holds of a failed write
        // goes now or never, and cannot land after the cut.
        const QString name = file_.fileName();
        file_.close();
        if (!QFile::resize(name, static_cast<qint64>(size))) return false;
        return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    std::string openError() const { return file_.errorString().toStdString(); }

  private:
    QFile file_;
    std::string error_;
};

} // namespace

namespace {

OutputFileOpened openOutputFile(const std::string& name, bool append) {
    const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QFileInfo info(qname);
    if (info.isDir()) return {nullptr, "it is a folder"};
    // A pipe would block the program in its opening; a character device
    // (/dev/null to throw the output away) takes it at once.
    std::error_code ec;
    const auto kind = std::filesystem::status(std::filesystem::path(name), ec).type();
    if (info.exists() && !info.isFile() && kind != std::filesystem::file_type::character)
        return {nullptr, "it is not a plain file"};
    if (!QFileInfo(info.absolutePath()).isDir()) return {nullptr, "the folder does not exist"};
    auto file = std::make_unique<QtOutputFile>(qname);
    if (!file->open(append)) return {nullptr, file->openError()};
    const std::uint64_t size = append ? file->size() : 0;
    return {std::move(file), {}, size};
}

} // namespace

OutputFileOpened createOutputFile(const std::string& name) {
    return openOutputFile(name, false);
}

OutputFileOpened appendOutputFile(const std::string& name) {
    return openOutputFile(name, true);
}

} // namespace platform
