# The jumper windows and the help-file reader.
target_sources(app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HelpText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JumperWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmJRS232.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmJRS232F.cpp)
# The help files are built beside the program.
if(TARGET helpfiles)
    add_dependencies(app helpfiles)
endif()
