#include "TestApp.h"

#include <QApplication>

QApplication& testApp() {
    static int argc = 1;
    static char name[] = "meter_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
