#include "cli/Commands.h"

#include "cli/Output.h"
#include "console/ConsoleProcedures.h"
#include "console/ConsoleView.h"
#include "link/Protocol.h"
#include "link/Transport.h"
#include "memory/MemoryReader.h"

#include <optional>

namespace cli {

using console::ConsoleView;
using console::runCommandLine;
using memory::heldRamTable;
using meterlink::characterText;
using meterlink::LinkBusy;
using session::CellTable;
using session::Session;

namespace {

// The console's output, kept to be printed once the line is done.
class LineView : public ConsoleView {
  public:
    explicit LineView(Session& s) : s_(s) {}
    void setSendColour(std::uint32_t) override {}
    void setReceiveColour(std::uint32_t) override {}
    void setValueText(const std::string& text) override { value = text; }
    void setValueCaption(const std::string& text) override { caption = text; }
    void focusCommand() override {}
    void clearHelp() override { help.clear(); }
    void printHelp(const std::string& line) override { help.push_back(line); }
    void setTableColour(std::uint32_t) override {}
    CellTable& showTable() override {
        // A G, R or X line asks for its table once the reply is in, before
        // anything else is asked (a DPM's names ask for its input board).
        if (!tableReply) tableReply = s_.link.RcvStr;
        return table;
    }
    void tableWritten() override { written = true; }
    void showHeldRam() override { held = heldRamTable(s_); }
    void noteGarbledTable(const std::string&) override {} // judged once the line is done

    std::string value;
    std::string caption;
    std::vector<std::string> help;
    CellTable table;
    bool written = false;
    std::optional<CellTable> held;
    std::optional<std::string> tableReply; // the reply a table was made of

  private:
    Session& s_;
};

// Why the reply to any other hand-typed line is not text a meter sends
// (printable characters); empty when it is.
std::string textReplyFault(const std::string& reply) {
    for (const char ch : reply) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 0x20 || code > 0x7E) return "holds " + characterText(ch);
    }
    return {};
}

} // namespace

int runSend(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    if (const int code = openMeter(c)) return finish(c, code);
    LineView view(s);
    {
        LinkBusy busy(s);
        runCommandLine(s, view, c.o.line);
    }
    if (c.interrupted) return finish(c, kInterrupted);
    if (view.caption == "Communications failure.") {
        say(c, "Communications failure: no answer to " + s.link.SendStr);
        return finish(c, kLinkFailed);
    }
    // Junk from a noisy line is not printed as though the meter said it: a
    // reading is printable text, a memory read hex digits.
    const std::string fault =
        view.tableReply ? memory::typedReplyFault(*view.tableReply) : textReplyFault(view.value);
    if (!fault.empty()) {
        say(c, "the reply to " + c.o.line + " is not " +
                   (view.tableReply ? "hexadecimal digits" : "text the meter sends") + " (it " +
                   fault + "): nothing is printed");
        return finish(c, kLinkFailed);
    }
    if (!view.value.empty()) c.io.out << view.value << "\n";
    if (view.held)
        c.io.out << tableText(*view.held);
    else if (view.written)
        c.io.out << tableText(view.table);
    for (const std::string& line : view.help)
        c.io.out << line << "\n";
    c.io.out << std::flush;
    if (!view.caption.empty() && view.caption != "Value") say(c, view.caption);
    return finish(c, kOk);
}

} // namespace cli
