#pragma once

// metersim streaming at 19200 baud on ports/COM3 of a folder of its own, for
// the benchmarks of the reading windows. It runs detached with its output to
// a file: a child's pipes would wake this process's event loop, which the
// program itself never has.

#include "BenchFigures.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace bench {

class StreamingMeter {
  public:
    // `program` empty: metersim beside this benchmark or in ../bin.
    // `extraArgs` choose its signal, latency and the like.
    bool start(QString program, const QStringList& extraArgs) {
        if (program.isEmpty()) {
            const QDir here(QCoreApplication::applicationDirPath());
            for (const QString& c : {here.filePath("metersim"), here.filePath("../bin/metersim")})
                if (QFileInfo(c).isExecutable()) program = c;
        }
        if (program.isEmpty()) {
            std::fprintf(stderr, "metersim not found: build it, or pass --metersim PATH\n");
            return false;
        }
        QProcess sim;
        sim.setProgram(program);
        sim.setArguments(QStringList{"--dir", QString::fromStdString(dir_.path()), "--port", "3",
                                     "--log", inFolder("sim.log"), "--baud", "19200", "--period",
                                     "1"} +
                         extraArgs);
        sim.setStandardOutputFile(inFolder("sim.out"));
        sim.setStandardErrorFile(inFolder("sim.out"), QIODevice::Append);
        if (!sim.startDetached(&pid_)) {
            std::fprintf(stderr, "metersim did not start\n");
            return false;
        }
        for (int i = 0; i < 50 && !QFileInfo::exists(inFolder("ports/COM3")); ++i)
            runFor(100);
        return true;
    }

    // The folder the program's serial layer looks for COM3 in.
    std::string portsFolder() const { return dir_.file("ports"); }

    ~StreamingMeter() {
        if (pid_ <= 0) return;
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        // Let it go before its folder is removed.
        for (int i = 0; i < 30 && ::kill(static_cast<pid_t>(pid_), 0) == 0; ++i)
            runFor(100);
    }

  private:
    QString inFolder(const char* name) const { return QString::fromStdString(dir_.file(name)); }

    TempFolder dir_;
    qint64 pid_ = 0;
};

} // namespace bench
