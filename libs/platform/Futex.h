#pragma once
// The futex calls behind the waitable primitives of this folder, on one 32-bit word.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

namespace platform::futex {

inline uint32_t* address(std::atomic<uint32_t>& value) { return reinterpret_cast<uint32_t*>(&value); }

// Sleeps while the word still holds `expected`; wakes early on a wake, a signal or the timeout.
inline void wait(std::atomic<uint32_t>& value, uint32_t expected, const timespec* timeout = nullptr)
{
    syscall(SYS_futex, address(value), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

inline void wake(std::atomic<uint32_t>& value, int count)
{
    syscall(SYS_futex, address(value), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

inline void wakeAll(std::atomic<uint32_t>& value) { wake(value, INT_MAX); }

inline timespec relativeTimeout(std::chrono::nanoseconds left)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
}

} // namespace platform::futex
