/*
 * Writes an NVM file's five blocks into a meter. It runs in this order: the file is read and
 * checked, the user agrees (or --yes is given), a Ctrl-C handler is installed, and then the link
 * opens. SendNVMData then sends the blocks, reporting each finished one through blockDone and
 * asking stopRequested whether to stop. The closing message tells how many blocks reached the
 * meter.
 */
#include "cli/Commands.h"

#include "cli/Output.h"
#include "link/Transport.h"
#include "nvmfiles/NvmFiles.h"

namespace cli {

using meterlink::endLink;

namespace {

// A second Ctrl-C this soon after the first stops a restore at once.
constexpr std::int64_t kSecondPressUs = 2 * kSecondUs;

} // namespace

int runRestore(Context& c) {
    auto& s = c.s;
    // The file is checked whole before the link is even opened.
    const auto blocks = nvmfiles::readNvmFile(s, c.o.file);
    if (!blocks) return kFileFault;
    const std::string name = nvmfiles::formFileName(c.o.file, nvmfiles::kFileToMeter);
    if (!c.o.yes) {
        if (!c.io.inIsTerminal) {
            say(c, "restore writes into the meter: give --yes when standard input is not a "
                   "terminal. Nothing was sent.");
            c.io.err << usageLine(Sub::Restore) << std::endl;
            return kUsage;
        }
        const platform::Answer a =
            s.dialogs.askYesNo("Write " + name + " into the meter on port " + portText(c.o) + "?",
                               "restore", platform::Icon::Question, platform::Answer::No);
        if (a != platform::Answer::Yes) {
            say(c, "nothing was sent");
            return kDiffers;
        }
    }

    // Ctrl-C: the block under way and its pause finish, then it stops; a
    // second one soon after stops at once.
    bool stopAfterBlock = false;
    // Set when the link was ended in the middle of a block, so the closing message can warn that
    // the block under way may be incomplete.
    bool stoppedAtOnce = false;
    std::int64_t firstPressUs = 0;
    c.interrupts.setHandler([&] {
        const std::int64_t now = s.clock.nowUs();
        c.interrupted = true;
        // A second press within kSecondPressUs (2 s) of the first ends the link now. For example,
        // with a first press at 10.0 s, a second at 11.5 s stops at once, while one at 12.5 s only
        // starts a new 2 s window.
        if (stopAfterBlock && now - firstPressUs <= kSecondPressUs) {
            stoppedAtOnce = true;
            endLink(s);
            return;
        }
        if (!stopAfterBlock) {
            // Before the transfer starts nothing is half-written, so the link ends at once without
            // announcing a stop after the block.
            if (!s.files.transferring) {
                endLink(s); // nothing written yet: nothing to finish
                return;
            }
            say(c, "stopping after the block under way and its pause (Ctrl-C again within 2 s "
                   "stops at once)");
        }
        stopAfterBlock = true;
        firstPressUs = now;
    });

    if (const int code = openMeter(c)) return finish(c, code);
    noteImageAddress(c);
    int written = 0;
    ProgressLine progress(c, "restore");
    progress.set("block 1 of 5");
    nvmfiles::TransferSteps steps;
    steps.blockDone = [&](int n) {
        written = n;
        if (n < 5) progress.set("block " + std::to_string(n + 1) + " of 5");
    };
    steps.stopRequested = [&] { return stopAfterBlock; };
    s.files.NvmBlock = *blocks;
    // Success needs both a true return and all five blocks counted, because blockDone stores the
    // number of finished blocks in written.
    const bool whole = nvmfiles::SendNVMData(s, steps) && written == 5;
    if (whole) {
        say(c, name + " is written into the meter (5 blocks)");
        return finish(c, kOk);
    }
    // A port fault reported by the fault handler is told before the Ctrl-C stop messages and gives
    // kLinkFailed instead of kInterrupted.
    if (!c.portLost.empty()) {
        say(c, std::to_string(written) + " of 5 blocks were written: the meter holds part of "
                                         "the image");
        return finish(c, kLinkFailed);
    }
    if (stoppedAtOnce)
        say(c, "stopped at once: " + std::to_string(written) +
                   " of 5 blocks written; the block under way may be incomplete and the meter "
                   "holds part of the image");
    else
        say(c, "stopped: " + std::to_string(written) +
                   " of 5 blocks written; the meter holds part of the image");
    return finish(c, kInterrupted);
}

} // namespace cli
