/*
 * Turns SIGTERM and SIGINT, and separately SIGHUP, into calls on the Qt event loop: each Pipe
 * makes a nonblocking socket pair, puts its write end in a global slot that the signal handler
 * writes one byte to, and watches the other end with a QSocketNotifier. The notifier's callback
 * drains the bytes and calls the handler once per byte. Destroying a Pipe restores the previous
 * actions before closing the sockets.
 */
#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// The handler may only write a byte; the event loop does the rest. One
// write end for the end signals, one for the hang-up.
int endWriteEnd = -1;
int hangUpWriteEnd = -1;

// Restores errno because the handler interrupts arbitrary code; the socket is nonblocking, so a
// full buffer loses the byte instead of blocking the handler.
void writeByte(int fd) {
    const int saved = errno;
    const char byte = 1;
    if (fd >= 0) {
        [[maybe_unused]] const auto n = ::write(fd, &byte, 1);
    }
    errno = saved;
}
void onEndSignal(int) {
    writeByte(endWriteEnd);
}
void onHangUp(int) {
    writeByte(hangUpWriteEnd);
}
} // namespace

struct EndSignals::Pipe {
    int fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<int> caught;
    std::vector<struct sigaction> old;
    int* writeEnd = nullptr;

    // Routes `caught` through the pipe to `handler` on the event loop.
    void install(std::function<void()> handler, std::vector<int> which, int* slot,
                 void (*onSignal)(int)) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
            return; // the caught keep their default action
        writeEnd = slot;
        *writeEnd = fds[0];
        connectHandler(std::move(handler));
        struct sigaction act {};
        act.sa_handler = onSignal;
        sigemptyset(&act.sa_mask);
        // SA_RESTART resumes system calls the signal interrupted, rather than failing them with
        // EINTR.
        act.sa_flags = SA_RESTART;
        caught = std::move(which);
        old.resize(caught.size());
        for (std::size_t i = 0; i < caught.size(); ++i)
            ::sigaction(caught[i], &act, &old[i]);
    }
    void connectHandler(std::function<void()> handler);
    ~Pipe() {
        if (fds[0] < 0) return;
        // Old actions come back first, then the slot is cleared, and the notifier goes before the
        // socket it watches is closed.
        for (std::size_t i = 0; i < caught.size(); ++i)
            ::sigaction(caught[i], &old[i], nullptr);
        *writeEnd = -1;
        notifier.reset();
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

void EndSignals::Pipe::connectHandler(std::function<void()> handler) {
    notifier = std::make_unique<QSocketNotifier>(fds[1], QSocketNotifier::Read);
    const int readEnd = fds[1];
    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                     [readEnd, handler = std::move(handler)] {
                         char bytes[16];
                         ssize_t came = 0;
                         // Reads until the nonblocking socket is empty; two signals before the
                         // loop ran give came = 2 and two handler calls.
                         for (ssize_t n; (n = ::read(readEnd, bytes, sizeof bytes)) > 0;)
                             came += n;
                         // One call a signal: a second one may mean more.
                         for (ssize_t i = 0; i < came; ++i)
                             if (handler) handler();
                     });
}

EndSignals::EndSignals(std::function<void()> handler) : pipe_(std::make_unique<Pipe>()) {
    pipe_->install(std::move(handler), {SIGTERM, SIGINT}, &endWriteEnd, onEndSignal);
}

EndSignals::~EndSignals() = default;

HangUpSignal::HangUpSignal(std::function<void()> handler)
    : pipe_(std::make_unique<EndSignals::Pipe>()) {
    pipe_->install(std::move(handler), {SIGHUP}, &hangUpWriteEnd, onHangUp);
}

HangUpSignal::~HangUpSignal() = default;

} // namespace platform
