// The meter utility: start-up and the event loop.

#include "app/Program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return runProgram(app, QCoreApplication::applicationDirPath());
}
