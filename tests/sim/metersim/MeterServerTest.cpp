// metersim's server around its loop: what it leaves on the disk when it
// cannot start, and what it links, saves and removes when it can. No bytes
// cross the line here; the loop itself is exercised through the program.

#include "MeterServer.h"
#include "MetersimOptions.h"
#include "NvFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Parses an argv-style list the way metersim's command line would be. EXPECT rather than ASSERT is
// used because a fatal assertion cannot sit in a function that returns a value; on a parse failure
// the test is marked failed and goes on with whatever options came back.
sim::MetersimOptions options(std::vector<std::string> args) {
    const auto parsed = sim::parseMetersimOptions(args);
    EXPECT_EQ(parsed.outcome, sim::ParsedOptions::Outcome::Run) << parsed.error;
    return parsed.options;
}

// Checks `symlink_status`, which does not follow the link, so a link left pointing at a device
// that is gone still counts as linked. COM2 is the link for the default port 2.
bool linked(const TempFolder& folder) {
    return fs::is_symlink(fs::symlink_status(fs::path(folder.path()) / "ports" / "COM2"));
}

// Every case must fail in `open`, explain why, and leave no ports/COM2 link behind.
TEST(MeterServer, ThatCannotStartSaysWhyAndLinksNothing) {
    TempFolder folder;
    folder.write("bad.nv", "zz\n");
    folder.write("plain", "");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"log in a missing folder",
         {"--dir", folder.path(), "--log", folder.file("none/m.log")},
         "cannot open the log " + folder.file("none/m.log")},
        {"unusable memory file",
         {"--dir", folder.path(), "--nv-file", folder.file("bad.nv")},
         "the memory file " + folder.file("bad.nv") + " cannot be used: \"zz\""},
        {"second meter's memory file unusable",
         {"--dir", folder.path(), "--meter", "--address", "1", "--nv-file", folder.file("bad.nv")},
         "the memory file " + folder.file("bad.nv")},
        {"link folder under a plain file", {"--dir", folder.file("plain")}, "ports"},
    };
    // All cases share one folder, so a link left behind by an earlier case would also fail the
    // `linked` check for every case after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MeterServer server(options(c.args), "metersim");
        std::string why;
        EXPECT_FALSE(server.open(why));
        // A substring match, so the message may carry more text around the expected part.
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_FALSE(linked(folder));
    }
    // Two of the cases tried to use bad.nv; neither may have rewritten it.
    EXPECT_EQ(folder.read("bad.nv"), "zz\n") << "an unusable memory file is left as it was";
}

// A server that starts links COM2, writes its memory file on `save`, and on `close` removes the
// link and logs what it did.
TEST(MeterServer, LinksSavesAndRemovesItsLink) {
    TempFolder folder;
    const std::string nv = folder.file("m.nv");
    sim::MeterServer server(options({"--dir", folder.path(), "--log", folder.file("m.log"),
                                     "--address", "5", "--nv-file", nv}),
                            "metersim");
    std::string why;
    ASSERT_TRUE(server.open(why)) << why;
    EXPECT_TRUE(linked(folder));
    EXPECT_FALSE(fs::exists(nv)) << "a memory file is made at the first write or the end";

    // `save` must create the file now. `Loaded` means the file parsed back as a complete memory
    // image.
    server.save();
    sim::NvMemory words{};
    EXPECT_EQ(sim::readNvFile(nv, words, why), sim::NvFileRead::Loaded) << why;

    // Closing must remove the link and finish the log lines checked below.
    server.close();
    EXPECT_FALSE(linked(folder));
    const std::string link = folder.path() + "/ports/COM2";
    const std::string log = folder.read("m.log");
    // Each expected line is looked up as a substring, so any prefix or other log lines around it
    // do not matter.
    for (const std::string& line :
         std::vector<std::string>{" linked as " + link + ", RS-232\n",
                                  "meter 1: DPM, version 40, address 5 (\"5\"), 9600 baud\n",
                                  "metersim: stopped, " + link + " removed\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
}

} // namespace
