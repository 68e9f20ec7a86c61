# Writes VersionInfo.h from VersionInfo.h.in: the project's version and, when
# the source is a git checkout, its commit. Run at every build (the commit
# moves without CMake knowing); the file is rewritten only when it changes,
# so nothing is rebuilt for nothing.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DIN=... -DOUT=... -P MakeVersionInfo.cmake
set(PROJECT_VERSION_TEXT "${VERSION}")
set(PROJECT_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
        OUTPUT_VARIABLE PROJECT_COMMIT
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE failed)
    if(failed)
        set(PROJECT_COMMIT "")
    endif()
endif()
configure_file("${IN}" "${OUT}" @ONLY)
