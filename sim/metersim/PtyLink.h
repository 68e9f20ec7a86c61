#pragma once

// The simulated meters' end of a serial line: a pseudo-terminal whose other
// end is linked as DIR/ports/COMn, where the meter utility looks for its
// ports first. Byte moves only; what the bytes mean is the bus's business.

#include <cstdint>
#include <filesystem>
#include <string>

namespace sim {

class PtyLink {
  public:
    PtyLink() = default;
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Opens the pseudo-terminal and makes the link `folder`/COM`port`
    // (replacing a link left by an earlier run, never anything else).
    // False with `why` set when it cannot.
    bool open(const std::filesystem::path& folder, int port, std::string& why);

    bool isOpen() const { return master_ >= 0; }
    const std::string& deviceName() const { return slaveName_; }
    const std::filesystem::path& linkPath() const { return link_; }

    // The rate the program set on its end (0: none known).
    int programBaud() const;
    // Waits up to `waitUs` for bytes from the program, or for a signal.
    // Returns what came (possibly nothing); false when the wait itself failed.
    bool receive(std::int64_t waitUs, std::string& bytes, std::string& why);
    // Puts bytes on the line; with nobody on the other end they are lost, as
    // on a cable with nobody listening.
    bool transmit(const std::string& bytes, std::string& why);

    // The adapter goes: the pseudo-terminal closes (the program's port sees
    // its device vanish) and the link is removed.
    void close();

  private:
    void removeLinkIfOurs();

    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::filesystem::path link_;
};

} // namespace sim
