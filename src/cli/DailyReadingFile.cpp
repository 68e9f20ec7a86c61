/*
 * Wraps a ReadingRecorder so that each take or mark first calls ready(), which compares today's
 * computed file name with the one held. On a new day, or after reopen cleared the name, ready
 * stops the recorder and appends to the new file. A failure, whether from opening the file or from
 * the recorder's fault hook, is kept against that file name, so readings are dropped without a
 * message until the name changes.
 */
#include "cli/DailyReadingFile.h"

#include "cli/WatchMessages.h"
#include "platform/TextFiles.h"

namespace cli {

DailyReadingFile::DailyReadingFile(session::Session& s, std::string folder, std::string meterName,
                                   WatchLog& log)
    : s_(s), folder_(std::move(folder)), name_(std::move(meterName)), log_(log), recorder_(s) {
    recorder_.stoppedByFault = [this] { failed_ = true; };
}

std::string DailyReadingFile::fileName(const std::string& folder, const std::string& meterName,
                                       const platform::LocalTime& when) {
    // The first ten characters of the ISO local time are its date part, so the name changes
    // exactly when the local day does.
    return folder + "/" + meterName + "-" + readings::isoLocalTime(when).substr(0, 10) + ".csv";
}

bool DailyReadingFile::ready() {
    const std::string today = fileName(folder_, name_, s_.clock.localTime());
    // On the same file, a failure already recorded is not retried and not told again.
    if (today == file_) return recorder_.recording() && !failed_;
    recorder_.stop();
    file_ = today;
    failed_ = false;
    platform::OutputFileOpened opened = platform::appendOutputFile(today);
    if (!opened.file) {
        failed_ = true;
        log_.say(name_ + ": cannot write " + platform::nameForMessage(today) + " (" +
                 opened.errorText + ")");
        return false;
    }
    readings::RecordingStyle style;
    style.listens = false;
    // existingBytes is passed on so the recorder can tell whether a day's file it appends to
    // already holds its header.
    recorder_.start(std::move(opened.file), today, style, opened.existingBytes);
    return true;
}

void DailyReadingFile::take(const std::string& reading) {
    if (ready()) recorder_.take(reading);
}

void DailyReadingFile::mark(readings::LinkMark what) {
    if (ready()) recorder_.mark(what);
}

void DailyReadingFile::reopen() {
    recorder_.stop();
    file_.clear();
}

void DailyReadingFile::close() {
    recorder_.stop();
}

} // namespace cli
