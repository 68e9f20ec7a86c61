#pragma once

// One QApplication for the whole test program, made on first use.
void ensureQtApp();

// As a fixture's first member: the application exists before any window.
struct QtAppFirst {
    QtAppFirst() { ensureQtApp(); }
};
