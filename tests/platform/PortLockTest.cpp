// One line, one program: however a device is named (its ports/COMn link,
// its own path, another link to it), a second open of it fails and says
// who holds it. Through a real pseudo-terminal.

#include "PtyPair.h"

#include "TempFolder.h"
#include "platform/QtSerialPort.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct PortLock : ::testing::Test {
    TempFolder dir;
    PtyPair pty{dir.path(), 13};
    std::string ports = pty.portsFolder();
    // The pseudo-terminal's own path, behind the COM13 link.
    std::string device = std::filesystem::canonical(ports + "/COM13").string();

    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    static std::string inUse(const std::string& name, pid_t pid) {
        return name + " is in use by another program (pid " + std::to_string(pid) + ")";
    }
};

TEST_F(PortLock, EveryNameOfTheDeviceMeetsTheSameLock) {
    const std::string elsewhere = dir.file("meter-line");
    std::filesystem::create_symlink(device, elsewhere);
    const struct {
        std::string first;  // the port that holds the line, as named
        std::string second; // the port that then tries it
        std::string shown;  // how the second names the line
    } cases[] = {
        {"13", device, device},         {device, "13", "Com 13"},    {"13", "13", "Com 13"},
        {device, elsewhere, elsewhere}, {elsewhere, "13", "Com 13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " then " + c.second);
        const auto holder = platform::makePortFor(c.first, ports);
        ASSERT_TRUE(holder->open(13, "9600,n,8,1")) << holder->errorText();
        const auto second = platform::makePortFor(c.second, ports);
        EXPECT_FALSE(second->open(13, "9600,n,8,1"));
        EXPECT_FALSE(second->isOpen());
        EXPECT_EQ(second->errorText(), inUse(c.shown, getpid()));
        // Once the line is free again, it opens.
        holder->close();
        EXPECT_TRUE(second->open(13, "9600,n,8,1")) << second->errorText();
        second->close();
    }
}

// Another process holds the line through the link: this one, naming the
// device itself, is told that process's id.
TEST_F(PortLock, AnotherProcessHoldingTheLineIsNamedByItsPid) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        platform::QtSerialPort port{ports};
        const char opened = port.open(13, "9600,n,8,1") ? 'y' : 'n';
        if (write(ready[1], &opened, 1) != 1) _exit(1);
        char done = 0;
        while (read(release[0], &done, 1) > 0) {
        }
        port.close();
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    EXPECT_EQ(opened, 'y');

    const auto port = platform::makePortFor(device, ports);
    EXPECT_FALSE(port->open(13, "9600,n,8,1"));
    EXPECT_EQ(port->errorText(), inUse(device, child));

    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    EXPECT_TRUE(port->open(13, "9600,n,8,1")) << "free once the other process has gone";
}

} // namespace
