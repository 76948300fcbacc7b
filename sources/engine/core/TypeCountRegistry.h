#pragma once
// The process-wide count of live data-model objects per class, for leak
// reports. Objects are made and destroyed on the GUI thread and on loader
// threads alike, so every change is taken under the registry's lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <typeindex>

namespace ov::scrivo::data {

class TypeCountRegistry {
public:
    static TypeCountRegistry& Get();

    // A class's entry starts at 0 on its first use.
    void Add(std::type_index type);
    void Remove(std::type_index type);
    int64_t Count(std::type_index type) const;

    template <class T>
    int64_t Count() const
    {
        return Count(std::type_index(typeid(T)));
    }

private:
    mutable std::mutex lock_;
    std::map<std::type_index, int64_t> counts_;
};

} // namespace ov::scrivo::data
