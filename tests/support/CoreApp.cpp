/*
 * Returns the Qt application that already exists, otherwise makes one on the first call and never
 * deletes it.
 */
#include "CoreApp.h"

#include <QCoreApplication>

QCoreApplication& coreApp() {
    if (QCoreApplication* made = QCoreApplication::instance()) return *made;
    // Static, as QCoreApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "meter_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}
