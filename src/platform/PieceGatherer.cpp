/*
 * Gathers a terminal's input on a thread of its own. The thread polls the descriptor together with
 * an eventfd that stop() writes to, and keeps each read whole as a piece under the mutex. It calls
 * wake_ when pieces wait, no wake is out and no hold runs; the program answers with woken(),
 * empties the store with take(), and calls holdEnded() itself when a hold it set is over.
 */
#include "platform/PieceGatherer.h"

#ifdef __linux__

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

PieceGatherer::PieceGatherer(int fd, std::function<void()> wake)
    : fd_(fd), wake_(std::move(wake)) {}

PieceGatherer::~PieceGatherer() {
    stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

// Already running counts as started. The eventfd is made on the first start only and kept for
// later ones; stopping_ is cleared before the thread starts, so a gatherer stopped once can run
// again.
bool PieceGatherer::start() {
    if (thread_.joinable()) return true;
    if (stopFd_ < 0) stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return false;
    stopping_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void PieceGatherer::stop() {
    if (!thread_.joinable()) return;
    // Set before the eventfd is written, so the thread, woken by poll, finds it at its check and
    // returns without touching the descriptor.
    stopping_ = true;
    const std::uint64_t one = 1;
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    // The count written above is read back after the join, or the next start()'s first poll would
    // return at once.
    std::uint64_t drained = 0;
    while (::read(stopFd_, &drained, sizeof drained) < 0 && errno == EINTR) {
    }
}

void PieceGatherer::woken() {
    std::lock_guard lock(m_);
    wakeOut_ = false;
}

std::vector<std::string> PieceGatherer::take() {
    std::lock_guard lock(m_);
    std::vector<std::string> out;
    out.swap(pieces_);
    bytes_ = 0;
    return out;
}

std::size_t PieceGatherer::waiting() const {
    std::lock_guard lock(m_);
    return bytes_;
}

bool PieceGatherer::holdEnded() {
    std::lock_guard lock(m_);
    // Reset to the clock's zero, which every now() is past, so wakeDueLocked() sees no hold.
    holdUntil_ = Clock::time_point{};
    if (pieces_.empty() || wakeOut_) return false;
    wakeOut_ = true;
    return true;
}

void PieceGatherer::hold(int ms) {
    std::lock_guard lock(m_);
    holdUntil_ = Clock::now() + std::chrono::milliseconds(ms);
}

bool PieceGatherer::wakeDueLocked(Clock::time_point now) {
    if (pieces_.empty() || wakeOut_ || now < holdUntil_) return false;
    wakeOut_ = true;
    return true;
}

void PieceGatherer::run() {
    // Large enough for all a terminal holds: one read takes the piece whole.
    char buf[4096];
    while (!stopping_) {
        // No timeout: the end of a hold is the program's own to watch
        // (holdEnded()), so a wait here costs no timer.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) {
            failed_ = true;
        } else if (ready > 0 && !stopping_ && !(fds[1].revents & POLLIN)) {
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) {
                    std::lock_guard lock(m_);
                    pieces_.emplace_back(buf, static_cast<std::size_t>(n));
                    bytes_ += static_cast<std::size_t>(n);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    failed_ = true;
                }
            } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                failed_ = true;
            }
        }
        if (stopping_) return;
        if (failed_) {
            // The program's own reading of the port finds out why and
            // reports it; nothing more is read here.
            wake_();
            return;
        }
        bool due = false;
        {
            std::lock_guard lock(m_);
            due = wakeDueLocked(Clock::now());
        }
        // Called outside the lock, since wake_ may call woken() or take(), which lock m_ again.
        // The end of a hold alone gives no wake here, because the thread checks only after poll
        // returns.
        if (due) wake_();
    }
}

} // namespace platform

#endif // __linux__
