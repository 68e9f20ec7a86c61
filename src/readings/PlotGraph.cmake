# The Plot and Graph windows: their arithmetic and drawing (no widgets) in
# readings_core, the windows in readings_ui.
if(TARGET readings_core)
    target_sources(readings_core PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/PlotScale.cpp
        ${CMAKE_CURRENT_LIST_DIR}/Histogram.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UnitCanvas.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PlotDrawing.cpp
        ${CMAKE_CURRENT_LIST_DIR}/GraphDrawing.cpp)
    target_link_libraries(readings_core PUBLIC Qt6::Gui)
endif()
if(TARGET readings_ui)
    target_sources(readings_ui PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/PictureWindow.cpp
        ${CMAKE_CURRENT_LIST_DIR}/frmPlot.cpp
        ${CMAKE_CURRENT_LIST_DIR}/frmGRAPH.cpp)
endif()
