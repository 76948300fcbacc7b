#pragma once
// The table's inter-process lock: a 12-byte shared-memory object of its own,
// an initialisation word at 0 and a spin lock word at 8. Whoever holds it
// past the time-out may lose it to a writer (a holder that died never frees it).

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace ov::scrivo::ipc {

class ShmemSpinLock {
public:
    static constexpr size_t objectSize = 12;
    static constexpr size_t lockWordOffset = 8;

    // Opens or creates the object (mode 0600); throws interprocess_exception.
    explicit ShmemSpinLock(const std::string& name);

    bool tryLockUntil(std::chrono::steady_clock::time_point deadline);
    void unlock();
    // Takes a lock left held over by freeing it; true when it was held.
    bool seize();

private:
    uint32_t* word(size_t offset) const;

    boost::interprocess::shared_memory_object object_;
    boost::interprocess::mapped_region region_;
};

} // namespace ov::scrivo::ipc
