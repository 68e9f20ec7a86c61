/*
 * Builds the --version text from kProjectVersion and kProjectCommit, which the build provides.
 */
#include "install/Version.h"

#include "VersionInfo.h" // made by the build

namespace install {

std::string version() {
    return kProjectVersion;
}

std::string commit() {
    return kProjectCommit;
}

std::string versionLine(const std::string& program) {
    std::string line = program + " " + version();
    // A build outside a checkout has an empty commit, so the bracketed part is left off.
    if (!commit().empty()) line += " (commit " + commit() + ")";
    return line;
}

std::string versionText(const std::string& program) {
    return versionLine(program) +
           "\nCopyright (c) 2026 The meter utility developers"
           "\nLicense: MIT (the LICENSE file of the source; the package's copyright file)";
}

} // namespace install
