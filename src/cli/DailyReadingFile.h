#pragma once

// The readings of one meter in a CSV file a day, FOLDER/NAME-YYYY-MM-DD.csv
// (the local date), in the program's recording's format: a new file when the
// local day changes, the day's file written on at its end when it is there
// already (a restarted watch adds to it, with no second header), and opened
// again on reopen() (logrotate moved it away). A file that cannot be written
// is told once and tried again the next day or at the next reopen().

#include "readings/ReadingRecorder.h"
#include "session/Session.h"

#include <string>

namespace cli {

class WatchLog;

class DailyReadingFile {
  public:
    DailyReadingFile(session::Session& s, std::string folder, std::string meterName, WatchLog& log);

    void take(const std::string& reading);
    void mark(readings::LinkMark what);
    void reopen();
    // Writes out what is kept and closes the file.
    void close();

    // FOLDER/NAME-YYYY-MM-DD.csv for the local date of `when`.
    static std::string fileName(const std::string& folder, const std::string& meterName,
                                const platform::LocalTime& when);

  private:
    bool ready();

    session::Session& s_;
    std::string folder_;
    std::string name_;
    WatchLog& log_;
    readings::ReadingRecorder recorder_;
    std::string file_; // the file open now, or that failed
    bool failed_ = false;
};

} // namespace cli
