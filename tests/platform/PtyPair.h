#pragma once

#include <string>

// A pseudo-terminal pair for real-time tests: the far end (master) plays the
// meter, the near end is linked as ports/COMn in a folder of the test's own.
class PtyPair {
  public:
    // Links the slave as `<folder>/ports/COM<port>`.
    PtyPair(const std::string& folder, int port);
    ~PtyPair();

    std::string portsFolder() const { return folder_ + "/ports"; }
    // Reads what the program wrote, waiting up to `timeoutMs` for `count` bytes.
    std::string read(size_t count, int timeoutMs);
    void write(const std::string& bytes);
    // Closes the far end: to the program the device has gone away.
    void closeFarEnd();
    bool ok() const { return master_ >= 0; }

  private:
    std::string folder_;
    std::string link_;
    int master_ = -1;
    int slave_ = -1;
};
