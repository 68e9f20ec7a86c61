// The memory-file actions share their source file with the check the fuzz
// target calls; what those actions need from the link and the file system
// is not part of the target. These stand-ins only satisfy the link: the
// target never calls them, and one that is called stops the run.

#include "link/Transport.h"
#include "platform/TextFiles.h"

#include <cstdlib>

// Never made here: complete only so the writer's stand-in destructor builds.
class QSaveFile {};

void send(Session&, const std::string&) {
    std::abort();
}
bool askAt(Session&, const std::string&, const std::string&) {
    std::abort();
}
void sendAt(Session&, const std::string&, const std::string&) {
    std::abort();
}
void WaitMs(Session&, std::int32_t) {
    std::abort();
}
void WaitSeconds(Session&, float) {
    std::abort();
}
bool lineGone(const Session&) {
    std::abort();
}
bool linkEnding(const Session&) {
    std::abort();
}

namespace platform {
FileRead readTextFile(const std::string&, std::size_t) {
    std::abort();
}
FileReplacer::FileReplacer(const std::string&) {
    std::abort();
}
FileReplacer::~FileReplacer() = default;
FileReplacer::OpenStatus FileReplacer::open() {
    std::abort();
}
bool FileReplacer::write(const std::string&) {
    std::abort();
}
bool FileReplacer::commit() {
    std::abort();
}
std::string nameForMessage(const std::string&) {
    std::abort();
}
} // namespace platform
