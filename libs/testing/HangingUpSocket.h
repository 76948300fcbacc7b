/*
 * Keeps one thread blocked in poll on a listening Unix socket and on a pipe, from construction to
 * destruction. A byte sent down the pipe is what ends it, so the destructor can join the thread
 * without waiting for a client to connect.
 */
#pragma once
// A socket where a server would listen that takes each connection and
// hangs up at once, counting them.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace testing_support {

class HangingUpSocket {
public:
    explicit HangingUpSocket(const std::string& path)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zeroed address and the byte left over keep the path terminated; a longer path is cut
        // to fit.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // The pipe is made last in the chain, so the thread starts only when both descriptors it
        // polls exist.
        listening_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listener_, 8) == 0 && ::pipe2(stop_, O_CLOEXEC) == 0;
        if (listening_)
            taker_ = std::thread([this] { take(); });
    }
    ~HangingUpSocket()
    {
        if (taker_.joinable()) {
            (void)!::write(stop_[1], "x", 1);
            taker_.join();
        }
        // Closed after the join, as the thread polls these descriptors until then.
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool listening() const { return listening_; }
    int connections() const { return connections_; }

private:
    void take()
    {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                ++connections_;
                ::close(connection);
            }
        }
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    bool listening_ = false;
    std::atomic<int> connections_{0};
    std::thread taker_;
};

} // namespace testing_support
