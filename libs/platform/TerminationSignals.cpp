/*
 * Hands SIGINT and SIGTERM to a handler on a watcher thread. The constructor blocks both signals,
 * opens a signalfd for them and an eventfd for stopping, then starts watch, which polls the two.
 * The destructor writes the eventfd, joins the watcher and only then closes the descriptors and
 * lifts the block.
 */
#include "platform/TerminationSignals.h"

#include "platform/ThreadName.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

TerminationSignals::TerminationSignals(Handler handler) : handler_(std::move(handler))
{
    const sigset_t set = terminationSet();
    // Comes before signalfd: a signal that is not blocked takes its default action instead of
    // waiting in the descriptor.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || stopFd_ < 0) {
        if (signalFd_ >= 0)
            ::close(signalFd_);
        if (stopFd_ >= 0)
            ::close(stopFd_);
        signalFd_ = stopFd_ = -1;
        // Without a watcher a blocked signal would stay pending unseen, so the block is undone.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    watcher_ = std::thread([this] { watch(); });
}

TerminationSignals::~TerminationSignals()
{
    if (!watcher_.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    watcher_.join();
    ::close(signalFd_);
    ::close(stopFd_);
    // A signal that came after the watcher stopped is still pending: it acts
    // now, with its default action, as it would have without us.
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationSignals::watch()
{
    setCurrentThreadName("Signals");
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Stop is looked at first, so a signal that arrives with it stays pending for the
        // destructor to release.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) == ssize_t(sizeof info) && handler_)
            handler_(int(info.ssi_signo));
    }
}

} // namespace platform
