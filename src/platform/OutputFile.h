#pragma once

// A file written a piece at a time while the program runs (a recording, a
// log of the line): the caller keeps its own buffer and hands it over in
// large pieces, so the disk is touched about once a second. A failed write
// (disk full, the folder gone) is reported with the system's reason.
//
// File names are UTF-8 text, as the operator typed them (see TextFiles.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class OutputFile {
  public:
    virtual ~OutputFile() = default;
    // Appends `bytes` and passes them on to the system; false when they
    // could not all be written.
    virtual bool write(std::string_view bytes) = 0;
    // The reason of the last failure, as the system words it.
    virtual std::string errorText() const = 0;
    // Cuts the file back to its first `size` bytes (what a failed write left
    // of a piece goes) and writes on from there; false when it cannot.
    virtual bool truncate(std::uint64_t size) {
        (void)size;
        return false;
    }
};

struct OutputFileOpened {
    std::unique_ptr<OutputFile> file; // null when it could not be created
    std::string errorText;            // why not
    std::uint64_t existingBytes = 0;  // appendOutputFile(): what the file held already
};

// Creates (or empties) the file `name`. A folder, a device or a missing
// folder is refused with its reason.
OutputFileOpened createOutputFile(const std::string& name);
// Opens the file `name` to write on at its end (made when it is not there),
// refused as createOutputFile() refuses; what it held is kept.
OutputFileOpened appendOutputFile(const std::string& name);

} // namespace platform
