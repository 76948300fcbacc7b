#pragma once
// One participant's view of a shared-memory table: the segment, its lock and
// the named object, and operations on the object under the lock. Another
// process writes the segment, so whatever is read from it is checked against
// its bounds first. Owned by one thread.

#include "scrivo-common/ipc/LinkLog.h"
#include "scrivo-common/ipc/ShmemEndpointTable.h"
#include "scrivo-common/ipc/ShmemSpinLock.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/permissions.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace ov::scrivo::ipc {

template <class T>
class ShmemAccess {
public:
    ShmemAccess(std::string stem, size_t segmentSize, int64_t lockTimeoutNs, bool removeOnDestroy)
        : removeOnDestroy_(removeOnDestroy), stem_(std::move(stem)), lockTimeoutNs_(lockTimeoutNs)
    {
        namespace bip = boost::interprocess;
        if (removeOnDestroy_)
            bip::shared_memory_object::remove((stem_ + "_shm").c_str());
        segment_ = bip::managed_shared_memory(bip::open_or_create, (stem_ + "_shm").c_str(),
                                              std::max<size_t>(segmentSize, 200), nullptr, bip::permissions(0600));
        if (removeOnDestroy_)
            bip::shared_memory_object::remove((stem_ + "_mtx").c_str());
        mutex_ = std::make_unique<ShmemSpinLock>(stem_ + "_mtx");
        segment_.zero_free_memory();
    }
    ShmemAccess(const ShmemAccess&) = delete;
    ShmemAccess& operator=(const ShmemAccess&) = delete;
    ~ShmemAccess()
    {
        if (!removeOnDestroy_)
            return;
        if (object_ != nullptr)
            segment_.destroy_ptr(object_);
        boost::interprocess::shared_memory_object::remove((stem_ + "_shm").c_str());
        boost::interprocess::shared_memory_object::remove((stem_ + "_mtx").c_str());
    }

    // Finds the named object, or constructs it from `arguments`.
    template <class... Arguments>
    void findOrConstruct(const std::string& name, Arguments&&... arguments)
    {
        object_ = segment_.template find_or_construct<T>(name.c_str())(std::forward<Arguments>(arguments)...);
    }

    ShmemSegmentManager* segmentManager() { return segment_.get_segment_manager(); }

    // Whether [data, data + size) lies inside the mapped segment.
    bool contains(const void* data, size_t size) const
    {
        if (size == 0)
            return true;  // nothing is read; an empty vector has no buffer
        const auto base = reinterpret_cast<uintptr_t>(segment_.get_address());
        const auto begin = reinterpret_cast<uintptr_t>(data);
        const size_t total = segment_.get_size();
        return begin >= base && begin - base <= total && size <= total - (begin - base);
    }

    void setSeizeOnTimeout(bool seize) { seizeOnTimeout_ = seize; }

    // Runs fn(object) under the lock; false when the object is missing, the
    // lock was not had in time (a writer seizes it then), or fn threw.
    template <class Fn>
    bool execute(Fn&& fn)
    {
        if (object_ == nullptr)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(lockTimeoutNs_);
        if (!mutex_->tryLockUntil(deadline)) {
            if (!seizeOnTimeout_)
                return false;
            mutex_->seize();
            SCRIVO_LINK_LOG(spdlog::level::warn, "Seized shared memory ownership");
            return execute(std::forward<Fn>(fn));
        }
        struct Unlock {
            ShmemSpinLock& lock;
            ~Unlock() { lock.unlock(); }
        } unlock{*mutex_};
        try {
            fn(*object_);
            return true;
        } catch (const boost::interprocess::bad_alloc& error) {
            SCRIVO_LINK_LOG(spdlog::level::warn, "Bad interprocess allocation: {}", error.what());
        } catch (const std::exception& error) {
            SCRIVO_LINK_LOG(spdlog::level::err, "Cought exception: {}", error.what());
        }
        return false;
    }

private:
    boost::interprocess::managed_shared_memory segment_;
    std::unique_ptr<ShmemSpinLock> mutex_;
    T* object_ = nullptr;
    bool removeOnDestroy_;
    bool seizeOnTimeout_ = false;
    std::string stem_;
    int64_t lockTimeoutNs_;
};

using ShmemTableAccess = ShmemAccess<ShmemEndpointTable>;

// The table of the settings' service: a 1 MiB segment, a 1 s lock time-out,
// kept for the other participants. Throws interprocess_exception.
std::unique_ptr<ShmemTableAccess> makeShmemAccess(const ServiceDiscoverySettings& settings);

} // namespace ov::scrivo::ipc
