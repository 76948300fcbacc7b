#pragma once
// Orders the registry's queries against its scans: a scan holds the gate
// exclusively from its start to its end; a query waits until no scan holds
// it, and holds nothing during its lookup (the databases take their mutex).

#include <condition_variable>
#include <mutex>

namespace OV::VT3 {

class AccessGate {
public:
    // False, at once, when a holder has it.
    bool tryTakeExclusive()
    {
        std::lock_guard lock(mutex_);
        if (exclusive_)
            return false;
        exclusive_ = true;
        return true;
    }
    // Waits until no other holder has it.
    void takeExclusive()
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !exclusive_; });
        exclusive_ = true;
    }
    void releaseExclusive()
    {
        {
            std::lock_guard lock(mutex_);
            exclusive_ = false;
        }
        released_.notify_all();
    }
    // Returns once no scan holds the gate.
    void passShared()
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !exclusive_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool exclusive_ = false;
};

} // namespace OV::VT3
