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

// The far end playing a line, from a thread of its own: each returns once
// all of `bytes` is written.
//
// A byte at a time, `gapUs` apart (a UART, or a pseudo-terminal, at the
// line's pace).
void writeBytesApart(PtyPair& pty, const std::string& bytes, int gapUs);
// As a USB adapter hands a line's bytes over: every `blockMs`, what a line
// at `baud` carried since the last block, in one piece.
void writeInAdapterBlocks(PtyPair& pty, const std::string& bytes, int baud, int blockMs);
