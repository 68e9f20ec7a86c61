# Writes BuildCommit.h: the commit the source tree is at, as git names it
# apart from the programs' own version file (the whole hash of HEAD, and
# whether tracked files differ from it), for the version test to hold
# --version's commit against. Run at every build, as the version file is;
# rewritten only when it changes.
#   cmake -DSOURCE_DIR=... -DOUT=... -P BuildCommit.cmake
set(head "")
set(dirty false)
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --verify HEAD
        OUTPUT_VARIABLE head
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE failed)
    if(failed)
        set(head "")
    else()
        execute_process(
            COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff --quiet HEAD --
            RESULT_VARIABLE changed
            ERROR_QUIET)
        if(changed)
            set(dirty true)
        endif()
    endif()
endif()
file(CONFIGURE OUTPUT "${OUT}" CONTENT "#pragma once
// Made by the build (BuildCommit.cmake).
inline constexpr const char* kBuildHead = \"${head}\"; // empty: not built from a checkout
inline constexpr bool kBuildDirty = ${dirty};
")
