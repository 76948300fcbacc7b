#pragma once
// The background loader works on a sample only while it holds the sample
// pool's shared lock, and the pool frees its own samples under the exclusive
// one. A test's own samples, outside the pool, leave the same way: under the
// exclusive lock they are taken out of the loader's queues, so that the loader
// never touches one the test changes or frees.

#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePool.h"
#include "engine/processing/BSampleBackgroundLoad.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace engine_test {

class LoaderHeldOff {
public:
    LoaderHeldOff() : lock_(BSamplePool::Get().GetLock()) {}

    // Takes back every load and residency change queued for the sample.
    void Withdraw(BSample& sample)
    {
        sample.pendingLoads.store(0, std::memory_order_release);
        GetSampleLoadStack().Withdraw(&sample);
        GetSampleResidencyQueue().Withdraw(&sample);
    }

private:
    std::unique_lock<std::shared_mutex> lock_;
};

} // namespace engine_test
