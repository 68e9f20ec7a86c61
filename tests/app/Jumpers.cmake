# The jumper windows and the help-file reader.
meter_test(app_jumpers_test JumpersTest.cpp LIBS app Qt6::Test)
target_compile_definitions(app_jumpers_test PRIVATE HELP_BUILT_DIR="${CMAKE_BINARY_DIR}/bin")
