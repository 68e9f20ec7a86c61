#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
// The handler may only write a byte; the event loop does the rest.
int writeEnd = -1;

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (writeEnd >= 0) {
        [[maybe_unused]] const auto n = ::write(writeEnd, &byte, 1);
    }
    errno = saved;
}
} // namespace

struct EndSignals::Pipe {
    int fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction oldTerm {};
    struct sigaction oldInt {};
};

EndSignals::EndSignals(std::function<void()> handler) : pipe_(std::make_unique<Pipe>()) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_->fds) != 0)
        return; // the signals keep their default action
    writeEnd = pipe_->fds[0];
    pipe_->notifier = std::make_unique<QSocketNotifier>(pipe_->fds[1], QSocketNotifier::Read);
    const int readEnd = pipe_->fds[1];
    QObject::connect(pipe_->notifier.get(), &QSocketNotifier::activated,
                     [readEnd, handler = std::move(handler)] {
                         char bytes[16];
                         ssize_t came = 0;
                         for (ssize_t n; (n = ::read(readEnd, bytes, sizeof bytes)) > 0;)
                             came += n;
                         // One call a signal: a second one may mean more.
                         for (ssize_t i = 0; i < came; ++i)
                             if (handler) handler();
                     });
    struct sigaction act {};
    act.sa_handler = onSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &act, &pipe_->oldTerm);
    ::sigaction(SIGINT, &act, &pipe_->oldInt);
}

EndSignals::~EndSignals() {
    if (pipe_->fds[0] < 0) return;
    ::sigaction(SIGTERM, &pipe_->oldTerm, nullptr);
    ::sigaction(SIGINT, &pipe_->oldInt, nullptr);
    writeEnd = -1;
    pipe_->notifier.reset();
    ::close(pipe_->fds[0]);
    ::close(pipe_->fds[1]);
}

} // namespace platform
