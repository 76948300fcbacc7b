#pragma once
// Tells whether a program of one of the given executable names runs, from a
// thread of its own that scans the process list every interval. The
// destructor wakes that thread and returns at once, whatever the interval.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::scrivo::process {

struct ProcessScan {
    std::vector<std::string> names;
    std::string error;
};

class ProcessMonitor {
public:
    using Scanner = std::function<ProcessScan()>;

    ProcessMonitor(std::vector<std::string> processNames, int64_t intervalMs, Scanner scanner = {});
    ~ProcessMonitor();
    ProcessMonitor(const ProcessMonitor&) = delete;
    ProcessMonitor& operator=(const ProcessMonitor&) = delete;

    // Any thread: the answer of the last scan that worked.
    bool isRunning() const { return running_.load(); }
    // Scans done so far, failed ones included: lets a caller wait for the next one.
    uint64_t scans() const { return scans_.load(); }

private:
    void checkRunning();

    std::vector<std::string> processNames_;
    int64_t intervalMs_;
    Scanner scanner_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> scans_{0};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::thread thread_;
};

} // namespace ov::scrivo::process
