#include "scrivo-common/process/ProcessMonitor.h"

#include "scrivo-common/ipc/LinkLog.h"

#include "platform/ProcessList.h"
#include "platform/ThreadName.h"

#include <algorithm>

namespace ov::scrivo::process {

namespace {

ProcessScan scanSystem()
{
    platform::ProcessNameList list = platform::listProcessExecutableNames();
    return {std::move(list.names), std::move(list.error)};
}

} // namespace

ProcessMonitor::ProcessMonitor(std::vector<std::string> processNames, int64_t intervalMs, Scanner scanner)
    : processNames_(std::move(processNames)),
      intervalMs_(intervalMs),
      scanner_(scanner ? std::move(scanner) : Scanner(scanSystem)),
      thread_([this] { checkRunning(); })
{
}

ProcessMonitor::~ProcessMonitor()
{
    {
        std::lock_guard lock(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ProcessMonitor::checkRunning()
{
    platform::setCurrentThreadName("ProcessMonitor");
    std::unique_lock lock(wakeMutex_);
    while (!stopRequested_) {
        lock.unlock();
        const ProcessScan scan = scanner_();
        if (!scan.error.empty()) {
            // One failed scan leaves the last answer; the next may work.
            SCRIVO_LINK_LOG(spdlog::level::err, "{}", scan.error);
        } else {
            running_ = std::any_of(scan.names.begin(), scan.names.end(), [this](const std::string& name) {
                return std::find(processNames_.begin(), processNames_.end(), name) != processNames_.end();
            });
        }
        ++scans_;
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(intervalMs_, 0)),
                       [this] { return stopRequested_; });
    }
}

} // namespace ov::scrivo::process
