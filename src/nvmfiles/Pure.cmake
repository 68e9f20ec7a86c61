# The memory files' plain C++ (no session, no Qt): reading the items of a
# file and checking them before anything is sent. Its own file so that the
# fuzz tree, which builds nothing with Qt, makes this same library with its
# flags; it needs link/Pure.cmake's libraries.
add_library(nvmfiles_validation ${CMAKE_CURRENT_LIST_DIR}/ItemReader.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/NvmValidation.cpp)
target_include_directories(nvmfiles_validation PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(nvmfiles_validation PUBLIC link_protocol)
