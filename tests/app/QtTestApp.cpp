/*
 * Creates one QApplication on first call; later calls reuse that same instance.
 */
#include "QtTestApp.h"

#include <QApplication>

void ensureQtApp() {
    // Static, because QApplication keeps referring to argc and argv while it lives.
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}
