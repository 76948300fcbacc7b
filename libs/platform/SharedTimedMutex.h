#pragma once
// A reader-writer lock that prefers writers: once a writer waits, new
// readers wait too and non-blocking reader attempts fail, so a device
// switch is never starved by the readers of the audio and UI threads
// (glibc's rwlock prefers readers).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

class SharedTimedMutex {
public:
    SharedTimedMutex() = default;
    SharedTimedMutex(const SharedTimedMutex&) = delete;
    SharedTimedMutex& operator=(const SharedTimedMutex&) = delete;

    void lock();
    bool try_lock();
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout)
    {
        return lockUntil(std::chrono::steady_clock::now() + timeout);
    }
    void unlock();

    void lock_shared();
    // Never waits and takes no lock (one atomic state word): fails while a
    // writer holds or waits for the lock. The audio thread uses only this.
    bool try_lock_shared();
    template <class Rep, class Period>
    bool try_lock_shared_for(const std::chrono::duration<Rep, Period>& timeout)
    {
        return lockSharedUntil(std::chrono::steady_clock::now() + timeout);
    }
    void unlock_shared();

private:
    bool lockUntil(std::chrono::steady_clock::time_point deadline);
    bool lockSharedUntil(std::chrono::steady_clock::time_point deadline);

    static constexpr uint32_t kWriterMarked = 0x80000000u;
    static constexpr uint32_t kReaderMask = 0x7FFFFFFFu;

    // Writers take turns for the mark; readers never touch this mutex.
    std::timed_mutex writers_;
    // The mark of the writer that holds or waits for the lock, and the
    // reader count; sleepers wait on this word.
    std::atomic<uint32_t> state_{0};
};

} // namespace platform
