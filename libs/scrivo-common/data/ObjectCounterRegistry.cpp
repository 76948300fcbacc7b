#include "scrivo-common/data/ObjectCounterRegistry.h"

namespace ov::scrivo::data {

ObjectCounterRegistry& ObjectCounterRegistry::instance()
{
    static ObjectCounterRegistry registry;
    return registry;
}

void ObjectCounterRegistry::add(std::type_index type)
{
    std::lock_guard<std::mutex> hold(lock_);
    ++counts_[type];
}

void ObjectCounterRegistry::remove(std::type_index type)
{
    std::lock_guard<std::mutex> hold(lock_);
    --counts_[type];
}

int64_t ObjectCounterRegistry::count(std::type_index type) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = counts_.find(type);
    return found != counts_.end() ? found->second : 0;
}

} // namespace ov::scrivo::data
