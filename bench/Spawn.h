#pragma once

// Starting a program for a benchmark: fork and exec, its standard output and
// error where the caller says.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// Runs `args` (args[0] the program's path) in a child; its standard output
// and error go to `stdoutFd` and `stderrFd` (-1: this process's own).
inline pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
        if (stderrFd >= 0) dup2(stderrFd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::_Exit(127);
    }
    return pid;
}

} // namespace bench
