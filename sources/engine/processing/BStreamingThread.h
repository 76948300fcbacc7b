#pragma once
// The disk-streaming side of direct-from-disk playback: loads the pages that
// voices hold references on and drops those no voice holds any more. Requests
// come from the lock-free request stack; they are kept in one process-wide
// list, earliest deadline first, served either by the streaming thread ("Disk")
// or at once on a calling thread.

#include <atomic>
#include <cstdint>
#include <thread>

class BSample;
class BStreamPage;

// Under the streaming lock: takes every pending request into the ordered list
// and serves, on the calling thread, every listed request of `sample` (of every
// sample when null), removing them from the list.
void ServeStreamRequestsNow(BSample* sample);

// Loads the page when voices hold it and it is not loaded, drops it when none
// does; true when the page's state changed. Call with the streaming lock held.
bool ServeStreamPage(BStreamPage& page);

// Drops every loaded page of the sample (its block pointers go back to null).
void UnloadStreamPages(BSample& sample);

// Number of requests waiting in the ordered list (tests and statistics).
int32_t GetPendingStreamRequestCount();

// Forgets every waiting request (on the stack and in the ordered list); each
// page may be requested again. For the end of streaming, once no thread serves.
void DropPendingStreamRequests();

// What the header's disk meter reads: the time the streaming thread spent
// serving requests, and the blocks a real-time voice needed before their page
// was in memory. Any thread; counting never waits.
int64_t GetStreamingBusyNanoseconds();
int64_t GetStreamUnderrunCount();
void CountStreamUnderrun();

// The bytes of the pages in memory now, and the most since the last reset;
// a reset answers the peak and starts it from 0, so that it shows only what
// pages loaded since. Any thread; counting never waits.
int64_t GetStreamedBytes();
int64_t GetPeakStreamedBytes(bool reset);

// The streaming thread's busy share of the time between two takes of one
// reader, 0..1; 0 at the first.
class BDiskLoadReading {
public:
    float Take();

private:
    int64_t busySeen_ = -1;
    int64_t timeSeen_ = 0;
};

class BStreamingThread {
public:
    BStreamingThread() = default;
    BStreamingThread(const BStreamingThread&) = delete;
    BStreamingThread& operator=(const BStreamingThread&) = delete;
    ~BStreamingThread() { Stop(); }

    // Starts the thread and lets synchronous requests reach ServeStreamRequestsNow.
    void Start();
    // Raises the quit counter, wakes the thread and joins it.
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }
    std::thread& GetThread() { return thread_; }
    // The running thread's kernel id, 0 when none runs.
    int32_t GetKernelThreadId() const { return kernelThreadId_.load(std::memory_order_acquire); }
    // The quit counter: 0 from Start on, raised by Stop.
    int32_t GetStopCounter() const { return quit_.load(std::memory_order_acquire); }

    // Requests served by this thread so far.
    int64_t ServedCount() const { return served_.load(std::memory_order_acquire); }

private:
    void Run();

    std::thread thread_;
    std::atomic<int32_t> kernelThreadId_{0};
    std::atomic<int32_t> quit_{0};
    std::atomic<int64_t> served_{0};
};
