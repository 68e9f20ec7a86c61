/*
 * Formats link traffic as text lines and keeps them for the traffic view and the log file. The
 * transport reaches the log through the session's link.traffic pointer, which attach() sets only
 * while the view is open or a file is set. Continuous output builds up in stream_ until
 * endStreamLine() turns it into a line. add() appends each line's text to fileBuffer_, and, while
 * the view is open, pushes it onto the bounded lines_ deque. A pump timer flushes fileBuffer_ to
 * the file each second, and a failed write drops the file and detaches if nobody else listens.
 */
#include "link/TrafficLog.h"

#include "platform/TextFiles.h"

#include <algorithm>

namespace meterlink {

using session::Session;

namespace {

constexpr int kFlushMs = 1000;
constexpr char kHexDigits[] = "0123456789ABCDEF";
// The readable text is padded to this width before the hex column.
constexpr std::size_t kTextColumn = 40;

void appendHexByte(std::string& out, unsigned char b) {
    // The high nibble comes first: 0x3C gives "3C".
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

} // namespace

std::string readableBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\r') {
            out += "<CR>";
        } else if (b == '\n') {
            out += "<LF>";
        } else if (b == 0) {
            out += "<NUL>";
        } else if (b < 0x20 || b > 0x7E || b == '<') {
            out += '<';
            appendHexByte(out, b);
            out += '>';
        } else {
            out += c;
        }
    }
    return out;
}

std::string hexBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (!out.empty()) out += ' ';
        appendHexByte(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string formatTrafficLine(const TrafficLine& line, bool hex) {
    std::string out = std::to_string(line.ms);
    // The time is right-aligned in nine columns: 1234 ms becomes five blanks and then "1234".
    if (out.size() < 9) out.insert(0, 9 - out.size(), ' ');
    switch (line.direction) {
    case TrafficDirection::Sent:
        out += "  ->  ";
        break;
    case TrafficDirection::Received:
        out += "  <-  ";
        break;
    case TrafficDirection::LinkEvent:
        out += "  --  ";
        out += readableBytes(line.bytes);
        return out;
    }
    out += readableBytes(line.bytes);
    if (hex) {
        // The hex column starts at column 55 (9 for the time, 6 for the arrow, 40 for the text).
        // Longer text pushes it right rather than being cut.
        const std::size_t textEnd = 9 + 6 + kTextColumn;
        out.resize(std::max(out.size(), textEnd), ' ');
        out += "  ";
        out += hexBytes(line.bytes);
    }
    return out;
}

TrafficLog::TrafficLog(Session& s) : s_(s) {}

TrafficLog::~TrafficLog() {
    // The session pointer is cleared only if it still names this log, so another sink is left in
    // place.
    if (s_.link.traffic == this) s_.link.traffic = nullptr;
    if (flushTimer_) s_.pump.cancel(flushTimer_);
    flushTimer_ = 0;
    // The program is ending: what is owed goes out, with no box to say
    // whether it could; a reading cut short by the end with it.
    if (file_ && !stream_.bytes.empty()) {
        fileBuffer_ += formatTrafficLine(stream_, false);
        fileBuffer_ += "\r\n";
    }
    if (file_ && !fileBuffer_.empty()) file_->write(fileBuffer_);
}

void TrafficLog::attach() {
    const bool listening = viewOpen_ || file_;
    if (listening) {
        s_.link.traffic = this;
        return;
    }
    if (s_.link.traffic == this) s_.link.traffic = nullptr;
    // Nobody hears the rest of the reading under way.
    stream_.bytes.clear();
}

void TrafficLog::setViewOpen(bool open) {
    viewOpen_ = open;
    attach();
}

void TrafficLog::onTraffic(TrafficDirection direction, std::string_view bytes) {
    // What came of the continuous output before this stands before it.
    endStreamLine();
    // The bytes are copied because the caller's view need not outlive the call.
    add(TrafficLine{s_.clock.nowMs(), direction, std::string(bytes)});
}

void TrafficLog::onLinkEvent(std::string_view words) {
    onTraffic(TrafficDirection::LinkEvent, words);
}

void TrafficLog::onStream(std::string_view bytes) {
    const std::string& sep = s_.readings.RdgSep;
    const char endChar = sep.empty() ? '\r' : sep[0];
    while (!bytes.empty()) {
        // A reading is stamped when its first byte arrives, not when it ends.
        if (stream_.bytes.empty()) stream_.ms = s_.clock.nowMs();
        const std::size_t end = bytes.find(endChar);
        // Room is never zero here, because a line that reaches kLongestStreamLine is ended at
        // once, so each pass takes at least one byte.
        const std::size_t room = kLongestStreamLine - stream_.bytes.size();
        const std::size_t upTo = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::size_t take = std::min(upTo, room);
        stream_.bytes.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // A line counts as whole only if its end character was taken. With 511 bytes held and
        // "AB\r" arriving, "A" closes a 512-byte line and "B\r" starts the next.
        const bool whole = end != std::string_view::npos && take == end + 1;
        if (whole || stream_.bytes.size() >= kLongestStreamLine) endStreamLine();
    }
}

void TrafficLog::endStreamLine() {
    if (stream_.bytes.empty()) return;
    TrafficLine line = std::move(stream_);
    // The moved-from line is reset so the next reading starts empty.
    stream_ = TrafficLine{0, TrafficDirection::Received, {}};
    add(std::move(line));
}

void TrafficLog::add(TrafficLine line) {
    if (file_) {
        fileBuffer_ += formatTrafficLine(line, false);
        fileBuffer_ += "\r\n";
    }
    // The file gets every line even when the view is closed.
    if (!viewOpen_) return;
    lines_.push_back(std::move(line));
    // Only the newest kScreenLines are kept. added_ keeps counting past the cap, so the view can
    // still tell how many lines are new.
    if (lines_.size() > kScreenLines) lines_.pop_front();
    ++added_;
    if (changed) changed();
}

void TrafficLog::clear() {
    lines_.clear();
    added_ = 0;
}

std::string TrafficLog::text(bool hex) const {
    std::string out;
    for (const TrafficLine& line : lines_) {
        out += formatTrafficLine(line, hex);
        out += "\r\n";
    }
    return out;
}

void TrafficLog::logTo(std::unique_ptr<platform::OutputFile> file, std::string name) {
    // What the old file is owed goes out before it is replaced.
    flushFile();
    file_ = std::move(file);
    fileName_ = std::move(name);
    attach();
    scheduleFlush();
}

void TrafficLog::scheduleFlush() {
    if (flushTimer_ || !file_) return;
    flushTimer_ = s_.pump.schedule(kFlushMs, [this] {
        // The timer id is cleared first so that scheduleFlush() can re-arm. Once a failed write
        // has dropped the file, it no longer re-arms.
        flushTimer_ = 0;
        flushFile();
        scheduleFlush();
    });
}

void TrafficLog::flushFile() {
    if (!file_ || fileBuffer_.empty()) return;
    // The buffer is emptied before the write, so lines added while the message box is open start a
    // fresh buffer.
    const std::string pending = std::move(fileBuffer_);
    fileBuffer_.clear();
    if (file_->write(pending)) return;
    const std::string why = file_->errorText();
    file_.reset();
    // With the file gone and the view closed, the log stops listening on the line.
    attach();
    s_.dialogs.message("The traffic log could not be written to " +
                           platform::nameForMessage(fileName_) + " (" + why +
                           "). Logging to the file has stopped.",
                       "Open Error", platform::Buttons::Ok, platform::Icon::Exclamation);
}

} // namespace meterlink
