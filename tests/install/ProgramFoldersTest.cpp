#include "install/ProgramFolders.h"
#include "install/Version.h"

#include "BuildCommit.h" // made by the build
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(ProgramFolders, WorkFolderByWhereTheProgramIs) {
    struct Case {
        const char* what;
        bool writable;
        bool installed;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"a build or unpacked copy stays beside the program", true, false, "/x/cfg", "/home/u",
         "/opt/mu/bin"},
        {"a folder it cannot write: the XDG folder", false, false, "/x/cfg", "/home/u",
         "/x/cfg/meterutil"},
        {"installed, even when the user could write there (root)", true, true, "", "/root",
         "/root/.config/meterutil"},
        {"XDG unset: ~/.config", false, true, "", "/home/u", "/home/u/.config/meterutil"},
        {"a relative XDG folder does not count", false, true, "cfg", "/home/u",
         "/home/u/.config/meterutil"},
        {"no home and no XDG: no folder", false, true, "", "", ""},
        {"a relative home does not count either", false, true, "", "home", ""},
    };
    for (const Case& c : cases) {
        install::FolderFacts f;
        f.programFolder = "/opt/mu/bin";
        f.programFolderWritable = c.writable;
        f.installedLayout = c.installed;
        f.xdgConfigHome = c.xdg;
        f.home = c.home;
        EXPECT_EQ(install::chooseWorkFolder(f), c.expected) << c.what;
    }
}

TEST(ProgramFolders, DataFolderIsTheInstallsShareFolder) {
    EXPECT_EQ(install::installedDataFolder("/usr/bin"), "/usr/share/meterutil");
    EXPECT_EQ(install::installedDataFolder("/opt/x/bin"), "/opt/x/share/meterutil");
}

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The two layouts on disk: a copy with its help files beside it, and an
// installed tree (bin/ and share/meterutil/). The installed one writes in the
// configuration folder, created on the way; nothing appears in its bin/.
TEST(ProgramFolders, LayoutsOnDisk) {
    TempFolder top;
    const ScopedEnv xdg("XDG_CONFIG_HOME", top.file("config"));

    fs::create_directories(top.file("copy"));
    top.write("copy/Help13.S10", "x");
    top.write("copy/Help13.R10", "x");
    const install::ProgramFolders copy = install::programFolders(top.file("copy"));
    EXPECT_EQ(copy.work, top.file("copy"));
    EXPECT_EQ(copy.help, top.file("copy"));

    fs::create_directories(top.file("usr/bin"));
    fs::create_directories(top.file("usr/share/meterutil"));
    top.write("usr/share/meterutil/Help13.S10", "x");
    const install::ProgramFolders installed = install::programFolders(top.file("usr/bin"));
    EXPECT_EQ(installed.work, top.file("config/meterutil"));
    EXPECT_TRUE(fs::is_directory(installed.work));
    EXPECT_EQ(installed.help, top.file("usr/share/meterutil"));
    EXPECT_TRUE(fs::is_empty(top.file("usr/bin")));

    // A folder of its own without any help files (a test's folder) stays put.
    fs::create_directories(top.file("bare"));
    EXPECT_EQ(install::programFolders(top.file("bare")).work, top.file("bare"));

    // A configuration folder that cannot be made: no work folder at all,
    // rather than one beside the installed program.
    top.write("file", "not a folder");
    const ScopedEnv blocked("XDG_CONFIG_HOME", top.file("file"));
    EXPECT_EQ(install::programFolders(top.file("usr/bin")).work, "");
}

// The commit in the line is the one git gives for the source tree at the
// build, found apart from the programs' own version file: its hash (as
// twelve hex digits, or after "-g" where a tag names it), "-dirty" when
// tracked files had changes; no commit at all outside a checkout.
TEST(Version, LineNamesProgramVersionAndCommit) {
    EXPECT_EQ(install::version(), PROJECT_VERSION_TEXT);
    const std::string line = install::versionLine("meterutil");
    const std::string plain = std::string("meterutil ") + PROJECT_VERSION_TEXT;
    const std::string head = kBuildHead;
    if (head.empty()) {
        EXPECT_EQ(line, plain) << "not built from a checkout";
        return;
    }
    ASSERT_EQ(head.size(), 40u) << head;
    const std::string commit = install::commit();
    EXPECT_EQ(line, plain + " (commit " + commit + ")");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(commit, m, std::regex("(?:.+-g)?([0-9a-f]{12,40})(-dirty)?")))
        << line;
    EXPECT_EQ(m[1].str(), head.substr(0, m[1].length())) << line << "; the build is at " << head;
    EXPECT_EQ(m[2].matched, kBuildDirty) << line;
}

// --version says the licence the programs come under, below the version.
TEST(Version, TextSaysTheLicence) {
    const std::string text = install::versionText("metersim");
    EXPECT_EQ(text.substr(0, text.find('\n')), install::versionLine("metersim"));
    EXPECT_NE(text.find("\nCopyright (c) 2026 The meter utility developers\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nLicense: MIT"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
}

} // namespace
