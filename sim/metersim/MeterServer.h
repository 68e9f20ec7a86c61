#pragma once

// metersim at work: the meters of its command line on one bus, served on a
// pseudo-terminal linked as DIR/ports/COMn until SIGINT or SIGTERM, with a
// timestamped log of every line heard and every reply. Real time and real
// files live here; the meters themselves are the model's.

#include "Bus.h"
#include "MetersimOptions.h"
#include "PtyLink.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class MeterServer {
  public:
    // `programPath` is how the program was started (argv[0]): without --dir
    // the link goes where the meter utility beside it looks for its ports.
    MeterServer(MetersimOptions options, std::string programPath);
    MeterServer(const MeterServer&) = delete;
    MeterServer& operator=(const MeterServer&) = delete;

    // Opens the log, puts the meters on the bus with their stored memories,
    // makes the link, and logs what it serves. False with `why` set when the
    // server cannot start; nothing is linked then.
    bool open(std::string& why);
    // Serves the meters until a stop signal, or until the line fails.
    void loop();
    // Writes the stored memory of every meter that keeps one.
    void save();
    // Removes the link (only if it is still ours) and logs the stop.
    void close();

  private:
    bool openLog(std::string& why);
    bool addMeters(std::string& why);
    bool openLink(std::string& why);
    void logServed();

    // The adapter vanishes and comes back as the options say. False when it
    // cannot come back.
    bool followAdapter(std::int64_t nowUs);
    // Hands what the line carried to the program; false while the latency
    // timer holds it back.
    bool handOver(std::int64_t nowUs);
    // How long to listen before the next thing the loop must do.
    std::int64_t waitUs(std::int64_t nowUs, bool handedOver);
    // Takes what the program sent; false when the line failed.
    bool listen(std::int64_t waitUs);
    void saveWritten();
    void logHeard();

    void saveMemory(size_t meter);
    void logLine(const std::string& text);

    MetersimOptions opt_;
    std::string programPath_;
    std::unique_ptr<std::ofstream> logFile_;
    std::ostream* log_ = &std::cout;
    Bus bus_;
    // A meter whose stored memory was written: saved once the write is done.
    std::vector<char> written_;
    std::filesystem::path folder_;
    PtyLink line_;
    std::string linkName_;

    std::string pendingLogged_;
    std::int64_t lastHeardUs_ = 0;
    std::int64_t lastHandOverUs_ = 0;
    std::int64_t adapterBackUs_ = -1; // when a vanished adapter comes back; -1: never
};

} // namespace sim
