#pragma once

// One Qt application object for the whole test program, for the tests that
// run Qt's event loop, timers, sockets or processes without a window: made
// on first use and never destroyed (Qt's own statics outlive the test
// program's). Where the program's window tests made the widgets'
// application first (TestApp.h), that one is used.

class QCoreApplication;

QCoreApplication& coreApp();

// As a fixture's first member: the application exists before anything Qt.
struct CoreAppFirst {
    CoreAppFirst() { coreApp(); }
};
