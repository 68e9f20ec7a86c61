/*
 * Opens a pseudo-terminal, makes its slave end a raw 9600-baud byte pipe, and publishes that end
 * as a COMn symbolic link in a folder, while the simulated meters read and write the master end
 * without blocking. open must succeed before receive and transmit move any bytes; with the master
 * closed, both just return true, and receive first sleeps out the wait. close, which the
 * destructor also runs, removes the link only if it still points at this slave, then closes both
 * descriptors, so an open that fails partway leaves nothing behind.
 */
#include "PtyLink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sim {

namespace {

// Maps a termios speed constant to bits per second; any rate not listed here gives 0, which
// programBaud passes on as no known rate.
int baudOf(speed_t s) {
    switch (s) {
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

} // namespace

PtyLink::~PtyLink() {
    close();
}

bool PtyLink::open(const fs::path& folder, int port, std::string& why) {
    char name[256] = {};
    // openpty writes the slave's device path into `name`; that path becomes the link target and is
    // what removeLinkIfOurs compares against.
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        why = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        // Both back to -1 so isOpen reports closed and close touches no descriptor.
        master_ = slave_ = -1;
        return false;
    }
    slaveName_ = name;
    // A fresh pseudo-terminal echoes and turns CR into LF: make it a plain
    // byte pipe. The slave stays open while the line lives, so reads on the
    // master keep working while the program has its port closed.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    // 9600 is only the starting rate; the program on the slave end may set another one.
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    tcsetattr(slave_, TCSANOW, &raw);
    // The master does not block: receive reads only after ppoll reports data, and transmit counts
    // EAGAIN as bytes lost instead of waiting.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    // For example, port 3 gives folder/COM3.
    const fs::path link = folder / ("COM" + std::to_string(port));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        why = "cannot make " + folder.string() + ": " + ec.message();
        close();
        return false;
    }
    // Only a symbolic link is removed; the next check refuses a regular file or directory with
    // that name.
    if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec); // an earlier run's
    if (fs::exists(fs::symlink_status(link, ec))) {
        why = link.string() + " exists and is not a link; not replacing it";
        close();
        return false;
    }
    fs::create_symlink(slaveName_, link, ec);
    if (ec) {
        why = "cannot link " + link.string() + ": " + ec.message();
        close();
        return false;
    }
    // link_ is set only on success, so a close after a failed open removes no link.
    link_ = link;
    return true;
}

int PtyLink::programBaud() const {
    termios t{};
    // 0 when the terminal is closed or its attributes cannot be read.
    if (master_ < 0 || tcgetattr(master_, &t) != 0) return 0;
    return baudOf(cfgetospeed(&t));
}

bool PtyLink::receive(std::int64_t waitUs, std::string& bytes, std::string& why) {
    bytes.clear();
    // Splits the wait into seconds and nanoseconds: 1'500'000 µs becomes 1 s and 500'000'000 ns.
    const timespec ts{static_cast<time_t>(waitUs / 1'000'000),
                      static_cast<long>((waitUs % 1'000'000) * 1000)};
    if (master_ < 0) { // the adapter is gone: only time passes
        nanosleep(&ts, nullptr);
        return true;
    }
    pollfd p{master_, POLLIN, 0};
    const int r = ppoll(&p, 1, &ts, nullptr);
    if (r < 0) {
        // A signal that ends the wait early counts as an empty receive, not a failure.
        if (errno == EINTR) return true;
        why = std::string("poll: ") + std::strerror(errno);
        return false;
    }
    if (r > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        // At most 4096 bytes per call; anything more waits for the next receive. A failed or empty
        // read leaves `bytes` empty.
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) bytes.assign(buf, static_cast<size_t>(n));
    } else if (r > 0 && (p.revents & (POLLHUP | POLLERR))) {
        // Without this pause the caller's loop would spin, because ppoll keeps reporting the
        // hang-up at once.
        usleep(10'000); // nobody on the other end right now
    }
    return true;
}

bool PtyLink::transmit(const std::string& bytes, std::string& why) {
    if (master_ < 0 || bytes.empty()) return true;
    // EAGAIN and EIO count as bytes lost, not as a failure, just like a cable with nobody
    // listening.
    if (write(master_, bytes.data(), bytes.size()) < 0 && errno != EAGAIN && errno != EIO) {
        why = std::string("write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void PtyLink::removeLinkIfOurs() {
    if (link_.empty()) return;
    std::error_code ec;
    // The link is removed only while it is still a link to this slave, so a link someone has since
    // put there stays.
    if (fs::is_symlink(fs::symlink_status(link_, ec)) &&
        fs::read_symlink(link_, ec) == fs::path(slaveName_))
        fs::remove(link_, ec);
    link_.clear();
}

void PtyLink::close() {
    // Calling close again does nothing, because link_ is cleared and both descriptors become -1.
    removeLinkIfOurs();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
}

} // namespace sim
