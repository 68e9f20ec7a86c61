# The Plot and Graph windows: arithmetic, drawing into pictures, windows.
meter_test(readings_plotgraph_arithmetic_test PlotGraphArithmeticTest.cpp LIBS readings_core)
meter_test(readings_plotgraph_drawing_test PlotGraphDrawingTest.cpp LIBS readings_core)
meter_test(readings_plotgraph_window_test PlotGraphWindowTest.cpp LIBS readings_ui simpeer Qt6::Test Qt6::PrintSupport)
