#pragma once
// Work started for the user on a thread of its own whose outcome the window
// is to show (a load under its progress box, a folder read for a list):
// counted while it runs, so that the UI loop does not call itself settled
// before it is done (a test's question, platform/SettleRequests.h).

#include <atomic>
#include <cstdint>

namespace OV::GP {

class WorkUnderWay {
public:
    // Any thread; the work counts from construction to destruction.
    WorkUnderWay() { count_.fetch_add(1, std::memory_order_acq_rel); }
    ~WorkUnderWay() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    WorkUnderWay(const WorkUnderWay&) = delete;
    WorkUnderWay& operator=(const WorkUnderWay&) = delete;

    static bool any() { return count_.load(std::memory_order_acquire) != 0; }

private:
    static inline std::atomic<int32_t> count_{0};
};

} // namespace OV::GP
