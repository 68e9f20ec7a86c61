#pragma once

// One QApplication for the whole test program, made on first use and never
// destroyed (Qt's own statics outlive the test program's).

class QApplication;

QApplication& testApp();
inline void ensureQtApp() {
    testApp();
}

// As a fixture's first member: the application exists before any window.
struct QtAppFirst {
    QtAppFirst() { ensureQtApp(); }
};
