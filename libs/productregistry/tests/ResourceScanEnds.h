#pragma once
// Counts the ends of the registry's resource scans as the operation manager
// reports them, so that a test waits on what the registry says it did.

#include "productregistry/OperationManager.h"
#include "productregistry/ProductResourceScan.h"

#include <condition_variable>
#include <mutex>

class ResourceScanEnds : public OV::VT3::OperationManager::Client {
public:
    // After the engine's `init`: its de-initialisation forgets the clients.
    ResourceScanEnds() { OV::VT3::OperationManager::instance().registerClient(this); }
    ~ResourceScanEnds() override { OV::VT3::OperationManager::instance().unregisterClient(this); }

    void onOperationEvent(uint64_t key, int32_t event, int32_t status,
                          std::shared_ptr<const OV::VT3::OperationData> /*data*/) override
    {
        if (int32_t(key >> 32) != OV::VT3::kResourceScanKind || event != OV::VT3::kEventStateChanged ||
            status != OV::VT3::kTaskIdle)
            return;
        std::lock_guard lock(mutex_);
        ++ends_;
        changed_.notify_all();
    }
    void waitFor(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this, count] { return ends_ >= count; });
    }
    int count()
    {
        std::lock_guard lock(mutex_);
        return ends_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ends_ = 0;
};
