#pragma once
// A line for a program the test started that waits reading a fifo: sent
// once the program has the fifo open, looked for `tries` times a few
// milliseconds apart (a plain open would block for good when none comes).

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace testing_support {

inline bool sendFifoLine(const std::string& fifo, int32_t tries = 4000)
{
    for (int32_t k = 0; k < tries; ++k) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            const bool sent = ::write(fd, "go\n", 3) == 3;
            ::close(fd);
            return sent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace testing_support
