/*
 * Reads an NVM file, then reads the meter's memory image and compares the two for the meter's
 * family, printing each differing location as text or JSON. The file is checked before the link
 * opens, so a bad file fails without touching the meter. The exit code tells apart a match, a
 * difference, an interruption and a link failure.
 */
#include "cli/Commands.h"

#include "cli/ImageCompare.h"
#include "cli/Output.h"
#include "nvmfiles/NvmFiles.h"

namespace cli {

int runCompare(Context& c) {
    auto& s = c.s;
    interruptAtOnce(c);
    const auto file = nvmfiles::readNvmFile(s, c.o.file);
    if (!file) return kFileFault;
    if (const int code = openMeter(c)) return finish(c, code);
    noteImageAddress(c);
    Image meter;
    int failed = 0;
    {
        ProgressLine progress(c, "compare: reading the meter");
        failed = nvmfiles::GetNVMData(s, meter);
    }
    // GetNVMData gives 0 when every block arrived, else the 1-based number of the failed block, so
    // failed - 1 indexes kNvmBlocks: 3 names kNvmBlocks[2].
    if (failed != 0) {
        if (c.interrupted) return finish(c, kInterrupted);
        say(c, "Block " + std::to_string(failed) + " of 5 (*" + nvmfiles::kFileAddress +
                   nvmfiles::kNvmBlocks[std::size_t(failed - 1)].readCmd +
                   ") did not come back from the meter whole" +
                   (s.link.CommFail ? " (no answer)" : ""));
        return finish(c, kLinkFailed);
    }
    const std::vector<Difference> d = compareImages(*file, meter, s.meter.family());
    c.io.out << (c.o.json ? differencesJson(d) : differencesText(d)) << std::flush;
    if (!c.o.json)
        say(c, d.empty() ? "the meter holds the image of the file"
                         : std::to_string(d.size()) +
                               (d.size() == 1 ? " location differs" : " locations differ"));
    return finish(c, d.empty() ? kOk : kDiffers);
}

} // namespace cli
