/*
 * Decides where the program writes and where it reads its help files. programFolders() gathers
 * facts from the machine into FolderFacts: whether help files lie beside the program or in the
 * data folder, write access, $XDG_CONFIG_HOME and the home folder. chooseWorkFolder() then picks
 * the work folder from those facts, and the help folder comes from the same two help-file checks.
 * A work folder other than the program folder is created, and it is emptied when it cannot be
 * made.
 */
#include "install/ProgramFolders.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace install {

namespace {

// A help file's name as the jumper windows look for it ("Help13.S10").
bool holdsHelpFiles(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be exactly ten characters: "Help", any two characters, then ".S10".
        // "Help1.S10" has nine and does not count. A folder that cannot be read counts as holding
        // none.
        if (name.size() == 10 && name.compare(0, 4, "Help") == 0 && name.compare(6, 4, ".S10") == 0)
            return true;
    }
    return false;
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (home.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home;
}

} // namespace

std::string chooseWorkFolder(const FolderFacts& f) {
    // A writable folder laid out as an install still sends the work files to the configuration
    // folder.
    if (f.programFolderWritable && !f.installedLayout) return f.programFolder;
    // Configuration folders are absolute; a relative $XDG_CONFIG_HOME is ignored.
    if (!f.xdgConfigHome.empty() && f.xdgConfigHome.front() == '/')
        return (fs::path(f.xdgConfigHome) / "meterutil").string();
    if (!f.home.empty() && f.home.front() == '/')
        return (fs::path(f.home) / ".config" / "meterutil").string();
    return "";
}

std::string installedDataFolder(const std::string& programFolder) {
    return (fs::path(programFolder) / METER_DATA_FROM_BIN).lexically_normal().string();
}

ProgramFolders programFolders(const std::string& programFolder) {
    const fs::path data = installedDataFolder(programFolder);
    const bool besideProgram = holdsHelpFiles(programFolder);

    FolderFacts facts;
    facts.programFolder = programFolder;
    facts.programFolderWritable = access(programFolder.c_str(), W_OK) == 0;
    // Help files beside the program win, so an install layout needs the data folder to have them
    // and the program folder not.
    facts.installedLayout = !besideProgram && holdsHelpFiles(data);
    facts.xdgConfigHome = environment("XDG_CONFIG_HOME");
    facts.home = homeFolder();

    ProgramFolders out;
    // When neither folder holds help files, the program folder is used.
    out.help = besideProgram || !holdsHelpFiles(data) ? programFolder : data.string();
    out.work = chooseWorkFolder(facts);
    if (!out.work.empty() && out.work != programFolder) {
        std::error_code ec;
        fs::create_directories(out.work, ec);
        // The error from create_directories is not looked at; whether a folder now stands there
        // decides.
        if (!fs::is_directory(out.work, ec)) out.work.clear();
    }
    return out;
}

std::string runningProgramFolder(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Without /proc/self/exe, argv0 is made absolute against the current folder; if that fails
    // too, the result is empty.
    if (ec) self = fs::absolute(argv0, ec);
    return self.parent_path().string();
}

} // namespace install
