// The settings file's source holds the line's pure check the fuzz target
// calls beside what tells the operator a file could not be saved; what that
// needs from the file system is not part of the target. This stand-in only
// satisfies the link: the target never calls it, and a call stops the run.

#include "platform/TextFiles.h"

#include <cstdlib>

namespace platform {
std::string nameForMessage(const std::string&) {
    std::abort();
}
} // namespace platform
