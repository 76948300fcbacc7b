/*
 * Reads numbered questions from a socket on its own thread and keeps just the newest, packed into
 * one atomic word, for the UI thread to look at and answer. Received data wakes the UI event pump,
 * and a byte on a pipe ends the thread at destruction.
 */
#include "platform/SettleRequests.h"

#include "platform/UiEventPump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

SettleRequests::SettleRequests()
{
    const char* named = std::getenv("TESSARO_SETTLE_SOCKET");
    if (named == nullptr || *named == '\0')
        return;
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    // Programs the program starts keep neither the socket nor its number.
    if (*end != '\0' || fd < 0 || fd > 1023 || fcntl(int(fd), F_SETFD, FD_CLOEXEC) != 0 ||
        pipe2(stop_, O_CLOEXEC) != 0)
        return;
    socket_ = int(fd);
    reader_ = std::thread([this] { read(); });
}

SettleRequests::~SettleRequests()
{
    // The byte makes the pipe readable, which ends a poll that has no timeout. The descriptors are
    // closed after the join, when the reader can no longer use them.
    if (reader_.joinable()) {
        const char stop = 0;
        (void)::write(stop_[1], &stop, 1);
        reader_.join();
    }
    for (const int fd : {socket_, stop_[0], stop_[1]})
        if (fd >= 0)
            ::close(fd);
}

SettleRequests::Question SettleRequests::latest() const
{
    const uint64_t packed = latest_.load(std::memory_order_acquire);
    return {packed >> 32, uint32_t(packed)};
}

void SettleRequests::answer(uint64_t number)
{
    const std::string line = "settled " + std::to_string(number) + "\n";
    // A test that went away has nobody to tell, and no signal for it either.
    (void)::send(socket_, line.data(), line.size(), MSG_NOSIGNAL);
}

void SettleRequests::read()
{
    // A line may arrive split over several receives; its unfinished tail waits here for the rest.
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        char buffer[64];
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got <= 0)
            return; // the test closed its end
        pending.append(buffer, size_t(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            char* after = nullptr;
            const uint64_t number = std::strtoull(pending.c_str(), &after, 10) & 0xFFFFFFFFu;
            const uint64_t ticks = std::strtoull(after, nullptr, 10) & 0xFFFFFFFFu;
            pending.erase(0, end + 1);
            // Only a higher number replaces the stored one. Question 7 with 3 ticks becomes 7 <<
            // 32 | 3, so a reader never sees one question's number with another's ticks.
            if (number > (latest_.load(std::memory_order_relaxed) >> 32))
                latest_.store(number << 32 | ticks, std::memory_order_release);
        }
        UiEventPump::wake();
    }
}

} // namespace platform
