#pragma once

// Small text files the operator names: read whole with a size cap, or
// written in one piece that replaces the old file only when complete.
//
// File names are UTF-8 text, as the operator typed them; they reach the file
// system through Qt's own file-name encoding, so any name that can be typed
// names its own file. The contents are bytes.

#include <cstddef>
#include <memory>
#include <string>

class QSaveFile;

namespace platform {

enum class ReadStatus {
    Read,
    NotFound,   // nothing of that name, or it cannot be opened
    Folder,     // a folder has that name
    NotAFile,   // a device, a pipe or a socket has that name
    TooLarge,   // more than the cap
    CannotRead, // opened, but reading failed
};

struct FileRead {
    ReadStatus status = ReadStatus::NotFound;
    std::string bytes; // the whole file when status is Read
};

// Reads a regular file of at most `maxBytes` bytes. Anything else is refused
// before it is read: a pipe would block the program in its opening, a
// device such as /dev/zero would be read without end.
FileRead readTextFile(const std::string& name, std::size_t maxBytes);

// A file written whole or not at all: the one way the program writes over
// a file the operator names. open() makes a hidden temporary file beside the
// one named, so a name that cannot be written is known before any work is
// done; every write() goes to the system at once, so a full disk shows in
// the write that meets it; commit() puts the file in the place of the named
// one only when nothing failed. When anything failed, or the writer goes
// away without commit(), the temporary file goes and the named file (if
// any) is left exactly as it was; errorText() says why.
class FileReplacer {
  public:
    enum class OpenStatus {
        Opened,
        Folder,      // a folder has that name
        NotAFile,    // a device, a pipe or a socket has that name
        NoFolder,    // the folder named does not exist
        CannotCreate // the file or its folder cannot be written
    };

    explicit FileReplacer(const std::string& name);
    ~FileReplacer();
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    OpenStatus open();
    // Whether a file of that name was there when open() looked.
    bool replaces() const { return replaces_; }
    // False when the bytes could not all be written; the file is then never
    // put in place, and later writes fail too.
    bool write(const std::string& bytes);
    // False when anything failed since open(), or the file could not take
    // the named one's place: the named file is then as it was.
    bool commit();
    // Why write() or commit() failed, as the system words it ("No space left
    // on device"); after a refused open(), the reason in plain words ("the
    // folder does not exist").
    const std::string& errorText() const { return error_; }

  private:
    bool fail(std::string why);

    std::unique_ptr<QSaveFile> file_;
    bool replaces_ = false;
    bool failed_ = false;
    std::string error_;
};

// A file name as a message box shows it: message texts are Latin-1, so a
// character Latin-1 does not have shows as "?".
std::string nameForMessage(const std::string& name);

} // namespace platform
