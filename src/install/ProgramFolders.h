#pragma once

// Where the programs keep what they write (the settings file, the ports/
// folder, file names typed without a folder) and where they read their help
// files. A copy in a folder of its own (a build, an unpacked copy) keeps
// everything beside the program, as it always has. An installed program
// (its folder not writable, or laid out as an install: the help files in
// ../share/meterutil rather than beside it) writes nothing there: its files
// go to the user's configuration folder. Plain C++, no Qt: meterutil,
// metersim and meterctl must agree on the folder.

#include <string>

namespace install {

// What the choice depends on, gathered from the machine by programFolders().
struct FolderFacts {
    std::string programFolder; // the folder holding the program file
    bool programFolderWritable = false;
    bool installedLayout = false; // help files in the data folder, none beside the program
    std::string xdgConfigHome;    // $XDG_CONFIG_HOME, empty when unset
    std::string home;             // $HOME (or the password entry's), empty when unknown
};

// The folder the program writes in: the program's own folder when it is a
// writable copy of its own; else $XDG_CONFIG_HOME/meterutil (only an absolute
// $XDG_CONFIG_HOME counts), else HOME/.config/meterutil. Empty when there is
// no such folder to be had (no usable home): the caller then stays where it
// was started.
std::string chooseWorkFolder(const FolderFacts& f);

// The installed data folder (help files) as seen from the program's folder:
// the program folder + the relative path from the install's bin folder to
// its share/meterutil, without "..".
std::string installedDataFolder(const std::string& programFolder);

struct ProgramFolders {
    std::string work; // settings, ports/, made current; may be empty (see above)
    std::string help; // the help files
};

// Looks at the machine (the program's folder, the environment) and decides
// both folders. The work folder is created when it does not exist yet; when
// it cannot be created, `work` is empty.
ProgramFolders programFolders(const std::string& programFolder);

// The folder holding the running program file.
std::string runningProgramFolder(const char* argv0);

} // namespace install
