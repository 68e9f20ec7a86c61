#pragma once

// The version of the programs, for their --version: the project's version
// and, when built from a checkout, the commit it was built from; and the
// licence they come under.

#include <string>

namespace install {

// "1.0.0"
std::string version();
// The commit as `git describe` names it ("a1b2c3d4e5f6", "-dirty" when the
// checkout had changes); empty when not built from a checkout.
std::string commit();
// The line --version prints: "meterutil 1.0.0 (commit a1b2c3d4e5f6)", or
// without the part in brackets when there is no commit.
std::string versionLine(const std::string& program);
// What --version prints: the version line, then the copyright and the
// licence, one a line (no line end after the last).
std::string versionText(const std::string& program);

} // namespace install
