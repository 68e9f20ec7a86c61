/*
 * Copies the meter's memory image into a file and maps the outcome of that transfer to meterctl's
 * exit codes.
 */
#include "cli/Commands.h"

#include "nvmfiles/NvmFiles.h"

namespace cli {

namespace {

int exitFor(nvmfiles::ImageOutcome outcome) {
    switch (outcome) {
    case nvmfiles::ImageOutcome::Done:
        return kOk;
    case nvmfiles::ImageOutcome::FileFault:
        return kFileFault;
    case nvmfiles::ImageOutcome::LinkFault:
        return kLinkFailed;
    case nvmfiles::ImageOutcome::Stopped:
        return kInterrupted;
    }
    // An outcome value not listed above is treated as a link failure.
    return kLinkFailed;
}

} // namespace

int runBackup(Context& c) {
    interruptAtOnce(c);
    // A nonzero code from openMeter still goes through finish before it is returned.
    if (const int code = openMeter(c)) return finish(c, code);
    noteImageAddress(c);
    // The progress line exists only for the transfer and ends when the function returns.
    ProgressLine progress(c, "backup");
    const nvmfiles::ImageOutcome outcome = nvmfiles::meterToFileOutcome(c.s, c.o.file);
    if (outcome == nvmfiles::ImageOutcome::Done)
        say(c, "the meter's memory image is in " +
                   nvmfiles::formFileName(c.o.file, nvmfiles::kMeterToFile));
    return finish(c, exitFor(outcome));
}

} // namespace cli
