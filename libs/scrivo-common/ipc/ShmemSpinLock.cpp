/*
 * Implements a lock between processes on two 32-bit words in a named shared-memory object: a
 * set-up state at offset 0 and the lock word, 0 when free and 1 when held. Waiters yield in a loop
 * until a deadline. The lock word does not record its holder.
 */
#include "scrivo-common/ipc/ShmemSpinLock.h"

#include <atomic>
#include <thread>

namespace ov::scrivo::ipc {

namespace bip = boost::interprocess;

namespace {

constexpr uint32_t notInitialised = 0;
constexpr uint32_t initialising = 1;
constexpr uint32_t initialised = 2;

bool compareExchange(uint32_t* word, uint32_t expected, uint32_t desired)
{
    return std::atomic_ref<uint32_t>(*word).compare_exchange_strong(expected, desired);
}

} // namespace

ShmemSpinLock::ShmemSpinLock(const std::string& name)
    : object_(bip::open_or_create, name.c_str(), bip::read_write, bip::permissions(0600))
{
    // A new object has size 0; growing it fills it with zeros, so its state reads as
    // notInitialised. One that is large enough keeps its contents.
    bip::offset_t size = 0;
    if (!object_.get_size(size) || size < static_cast<bip::offset_t>(objectSize))
        object_.truncate(objectSize);
    region_ = bip::mapped_region(object_, bip::read_write, 0, objectSize);
    uint32_t* init = word(0);
    // One process wins the step from 0 to 1. It clears the lock word before storing 2, so that
    // those waiting below never use an unprepared lock.
    if (compareExchange(init, notInitialised, initialising)) {
        std::atomic_ref<uint32_t>(*word(lockWordOffset)).store(0);
        std::atomic_ref<uint32_t>(*init).store(initialised);
        return;
    }
    // Another process is setting it up; it only writes two words.
    while (std::atomic_ref<uint32_t>(*init).load() == initialising)
        std::this_thread::yield();
}

uint32_t* ShmemSpinLock::word(size_t offset) const
{
    return reinterpret_cast<uint32_t*>(static_cast<char*>(region_.get_address()) + offset);
}

bool ShmemSpinLock::tryLockUntil(std::chrono::steady_clock::time_point deadline)
{
    // The deadline is checked after a failed attempt, so even a past deadline allows one try.
    while (!compareExchange(word(lockWordOffset), 0, 1)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void ShmemSpinLock::unlock() { compareExchange(word(lockWordOffset), 1, 0); }

// Frees the lock without taking it, so the caller must compete for it again, as
// ShmemAccess::execute does. False means it was already free.
bool ShmemSpinLock::seize() { return compareExchange(word(lockWordOffset), 1, 0); }

} // namespace ov::scrivo::ipc
