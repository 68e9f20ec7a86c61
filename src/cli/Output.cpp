/*
 * Turns identification, port, difference and memory-table records into the text and JSON that
 * meterctl prints, and defines the two stream buffers placed between its streams and the wrapped
 * buffers. CheckedOutput passes every write on and keeps the first failure with its errno text.
 * settleOutput then flushes, reads that failure back and turns a success into the file-fault code.
 * StatusOutput writes its progress line straight into the wrapped buffer and erases it before any
 * other text passes through.
 */
#include "cli/Output.h"

#include "cli/Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

using session::CellTable;

namespace {

// An empty optional becomes the JSON literal null, so the key is always present.
std::string jsonOptional(const std::optional<int>& v) {
    return v ? std::to_string(*v) : "null";
}

} // namespace

// Only the low byte is printed, so hexByte(0x140) gives "40" and hexByte(-1) gives "FF"; buf holds
// the two digits and the terminator.
std::string hexByte(int v) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

std::string jsonString(const std::string& bytes, bool utf8) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F || (c > 0x7F && !utf8)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c); // Latin-1: the byte is the code point
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string identityText(const MeterIdentity& m) {
    std::string t;
    // An empty family prints as "unknown" while its numeric code is still shown.
    t += "family   " + (m.family.empty() ? "unknown" : m.family) + " (code " +
         std::to_string(m.familyCode) + ")\n";
    t += "version  " + hexByte(m.version) + "\n";
    t += "address  " + std::to_string(m.address) + "\n";
    t += "board    " + (m.boardClass ? std::to_string(*m.boardClass) : std::string("-")) + "\n";
    // The vf curve line appears only when the value is known; a missing board class prints "-".
    if (m.vfCurve) t += std::string("vf curve ") + (*m.vfCurve ? "yes" : "no") + "\n";
    t += "port     " + m.port + ", " + m.baud + " baud\n";
    return t;
}

std::string identityJson(const MeterIdentity& m) {
    std::string t = "{";
    t += "\"address\": " + std::to_string(m.address);
    t += ", \"family\": " + jsonString(m.family);
    t += ", \"familyCode\": " + std::to_string(m.familyCode);
    t += ", \"version\": " + jsonString(hexByte(m.version));
    t += ", \"boardClass\": " + jsonOptional(m.boardClass);
    // Every family gives the same keys: what does not apply is null.
    t += std::string(", \"vfCurve\": ") + (!m.vfCurve ? "null" : *m.vfCurve ? "true" : "false");
    t += ", \"port\": " + jsonString(m.port);
    // The baud text goes in unquoted, so the JSON has a number, as in 9600.
    t += ", \"baud\": " + m.baud;
    return t + "}";
}

std::string surveyLine(const MeterIdentity& m) {
    return std::to_string(m.address) + "\t" + (m.family.empty() ? "unknown" : m.family) + "\t" +
           hexByte(m.version) + "\t" + m.baud + "\n";
}

std::string surveyJson(const std::vector<MeterIdentity>& meters) {
    std::string t = "[";
    for (std::size_t i = 0; i < meters.size(); ++i)
        t += (i ? ",\n " : "") + identityJson(meters[i]);
    return t + "]\n";
}

std::string portsText(const std::vector<PortEntry>& ports) {
    std::string t;
    for (const PortEntry& p : ports) {
        t += "Com " + std::to_string(p.number) + ": " + p.device;
        // An empty device gives "Com 3: (no device)"; a device that is absent gets "  (not
        // present)" after its path.
        if (p.device.empty())
            t += "(no device)";
        else if (!p.present)
            t += "  (not present)";
        t += "\n";
    }
    return t;
}

std::string portsJson(const std::vector<PortEntry>& ports) {
    std::string t = "[";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortEntry& p = ports[i];
        t += std::string(i ? ",\n " : "") + "{\"port\": " + std::to_string(p.number) +
             ", \"device\": " + jsonString(p.device) +
             ", \"present\": " + (p.present ? "true" : "false") + "}";
    }
    return t + "]\n";
}

std::string differencesText(const std::vector<Difference>& d) {
    std::string t;
    for (const Difference& x : d)
        t += x.names + "  file " + x.fileWord + "  meter " + x.meterWord + "\n";
    return t;
}

std::string differencesJson(const std::vector<Difference>& d) {
    std::string t = "[";
    for (std::size_t i = 0; i < d.size(); ++i) {
        const Difference& x = d[i];
        // The location is written as a two-digit hex string, matching the names such as "location
        // 4A".
        t += std::string(i ? ",\n " : "") + "{\"location\": " + jsonString(hexByte(x.location)) +
             ", \"names\": " + jsonString(x.names) + ", \"file\": " + jsonString(x.fileWord) +
             ", \"meter\": " + jsonString(x.meterWord) + "}";
    }
    return t + "]\n";
}

std::string tableText(const CellTable& t) {
    std::string out;
    for (int row = 0; row < CellTable::kRows; ++row) {
        std::string line;
        for (int column = 0; column < CellTable::kColumns; ++column) {
            std::string cell = t.at(column, row);
            // resize pads short cells and cuts long ones to exactly 18 characters, so the columns
            // line up.
            cell.resize(18, ' ');
            line += (column ? "  " : "") + cell;
        }
        // For an all-blank line, find_last_not_of returns npos and npos + 1 wraps to 0, so
        // everything is erased and the row is skipped.
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) out += line + "\n";
    }
    return out;
}

int CheckedOutput::fail() {
    // Only the first failure is recorded, so the reason stays that of the write that failed first.
    if (!failed_) {
        failed_ = true;
        reason_ = errno != 0 ? std::strerror(errno) : "";
    }
    return traits_type::eof();
}

int CheckedOutput::overflow(int c) {
    // An eof argument only asks for a flush; there is nothing to forward, so it reports success
    // without writing.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    // errno is cleared so that a nonzero value afterwards belongs to this write.
    errno = 0;
    if (traits_type::eq_int_type(to_->sputc(traits_type::to_char_type(c)), traits_type::eof()))
        return fail();
    return c;
}

std::streamsize CheckedOutput::xsputn(const char* s, std::streamsize n) {
    errno = 0;
    const std::streamsize written = to_->sputn(s, n);
    // A short write marks the failure but still returns the count written, so the ostream sets its
    // own error state.
    if (written != n) fail();
    return written;
}

int CheckedOutput::sync() {
    errno = 0;
    if (to_->pubsync() != 0) {
        fail();
        return -1;
    }
    return 0;
}

int settleOutput(std::ostream& out, std::ostream& err, int code) {
    // Flushing first makes writes still buffered show their failure before out.fail() is checked.
    out.flush();
    if (!out.fail()) return code;
    std::string why = "cannot write to standard output";
    // The reason can be added only when out's buffer really is a CheckedOutput.
    if (const auto* checked = dynamic_cast<const CheckedOutput*>(out.rdbuf()))
        if (!checked->reason().empty()) why += ": " + checked->reason();
    err << "meterctl: " << why << std::endl;
    // Only kOk and kDiffers become kFileFault; any other failure code is returned as it was.
    return code == kOk || code == kDiffers ? kFileFault : code;
}

void StatusOutput::showProgress(const std::string& text) {
    // "\r" returns to the start of the line and "\033[K" erases whatever an earlier, longer text
    // left to the right.
    const std::string line = "\r" + text + "\033[K";
    // Writing to to_ directly bypasses this buffer's own overflow and xsputn, which would
    // otherwise wipe the line being drawn.
    to_->sputn(line.data(), std::streamsize(line.size()));
    to_->pubsync();
    shown_ = true;
}

void StatusOutput::wipeProgress() {
    if (!shown_) return;
    shown_ = false;
    static const char wipe[] = "\r\033[K";
    // sizeof wipe - 1 leaves out the array's terminating NUL.
    to_->sputn(wipe, std::streamsize(sizeof wipe - 1));
    to_->pubsync();
}

int StatusOutput::overflow(int c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    wipeProgress();
    return to_->sputc(traits_type::to_char_type(c));
}

std::streamsize StatusOutput::xsputn(const char* s, std::streamsize n) {
    // An empty write leaves the progress line in place.
    if (n > 0) wipeProgress();
    return to_->sputn(s, n);
}

} // namespace cli
