# The link's plain C++ (no session, no Qt): the protocol's small rules, the
# reply collector and the settings line. Its own file so that the fuzz tree,
# which builds nothing with Qt, makes these same libraries with its flags.
add_library(link_protocol ${CMAKE_CURRENT_LIST_DIR}/Protocol.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/ReplyCollector.cpp)
target_include_directories(link_protocol PUBLIC ${PROJECT_SOURCE_DIR}/src)

add_library(link_settings_line ${CMAKE_CURRENT_LIST_DIR}/SettingsLine.cpp)
target_link_libraries(link_settings_line PUBLIC link_protocol)
