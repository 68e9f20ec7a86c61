#include "TestApp.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

QApplication& testApp() {
    static int argc = 1;
    static char name[] = "meter_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Qt allows one application object: windows need the widgets' one,
        // so it must come before anything made the plain one (CoreApp.h).
        if (QCoreApplication::instance()) {
            std::fprintf(stderr, "testApp(): an application without widgets was made first\n");
            std::abort();
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}
