/*
 * Keeps one signed counter per class in a map, with each access under one lock.
 */
#include "engine/core/TypeCountRegistry.h"

namespace ov::scrivo::data {

TypeCountRegistry& TypeCountRegistry::Get()
{
    // Built on the first call; the language makes that initialisation safe when several threads
    // arrive together.
    static TypeCountRegistry registry;
    return registry;
}

void TypeCountRegistry::Add(std::type_index type)
{
    std::lock_guard<std::mutex> hold(lock_);
    ++counts_[type];
}

void TypeCountRegistry::Remove(std::type_index type)
{
    std::lock_guard<std::mutex> hold(lock_);
    --counts_[type];
}

int64_t TypeCountRegistry::Count(std::type_index type) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = counts_.find(type);
    return found != counts_.end() ? found->second : 0;
}

} // namespace ov::scrivo::data
