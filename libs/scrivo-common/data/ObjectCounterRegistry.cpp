/*
 * Hands out one counter per class from a map behind a mutex; asking for a counter makes a missing
 * entry, while reading a count does not.
 */
#include "scrivo-common/data/ObjectCounterRegistry.h"

namespace ov::scrivo::data {

ObjectCounterRegistry& ObjectCounterRegistry::instance()
{
    static ObjectCounterRegistry registry;
    return registry;
}

std::atomic<int64_t>& ObjectCounterRegistry::counter(std::type_index type)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Rehashing moves no element of an unordered_map, so the reference outlives the lock.
    return counts_[type];
}

int64_t ObjectCounterRegistry::count(std::type_index type) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = counts_.find(type);
    return found != counts_.end() ? found->second.load() : 0;
}

} // namespace ov::scrivo::data
