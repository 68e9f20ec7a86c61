/*
 * Opens a pseudo-terminal pair, puts the near end in raw mode and links it under the ports folder
 * as COM<port>, while the test reads and writes the master side as the meter. read() polls in a
 * loop until enough bytes arrive or a wait times out. The two free helpers pace writes as a line
 * would.
 */
#include "PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

PtyPair::PtyPair(const std::string& folder, int port) : folder_(folder) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        // On failure both descriptors stay -1 and no link is made, so ok() is false and the
        // destructor removes nothing.
        master_ = slave_ = -1;
        return;
    }
    termios t{};
    tcgetattr(slave_, &t);
    // Raw mode passes every byte unchanged, with no echo or line editing.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    std::filesystem::create_directories(portsFolder());
    link_ = portsFolder() + "/COM" + std::to_string(port);
    // A stale link from an earlier run would make create_symlink fail.
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(ttyname(slave_), link_);
}

PtyPair::~PtyPair() {
    if (!link_.empty()) std::filesystem::remove(link_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

std::string PtyPair::read(size_t count, int timeoutMs) {
    std::string out;
    while (out.size() < count) {
        pollfd p{master_, POLLIN, 0};
        // The timeout applies to each wait, not the whole read; reads take up to 256 bytes, so the
        // result can exceed count.
        if (poll(&p, 1, timeoutMs) <= 0) break;
        char buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void PtyPair::write(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) < 0) return;
}

void PtyPair::closeFarEnd() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    // Our own copy of the near end would keep the terminal alive.
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

void writeBytesApart(PtyPair& pty, const std::string& bytes, int gapUs) {
    for (char c : bytes) {
        pty.write(std::string(1, c));
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
    }
}

void writeInAdapterBlocks(PtyPair& pty, const std::string& bytes, int baud, int blockMs) {
    auto next = std::chrono::steady_clock::now();
    // Ten bits per byte: at 9600 baud and 16 ms that is 15.36 bytes, and carrying the fraction
    // gives blocks of 15, 15, 16.
    const double perBlock = baud / 10.0 * blockMs / 1000;
    double carried = 0;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        next += std::chrono::milliseconds(blockMs);
        // Sleeping until an absolute time keeps the write time from adding drift.
        std::this_thread::sleep_until(next);
        carried += perBlock;
        const std::size_t upTo = std::min(bytes.size(), std::size_t(carried));
        pty.write(bytes.substr(sent, upTo - sent));
        sent = upTo;
    }
}
