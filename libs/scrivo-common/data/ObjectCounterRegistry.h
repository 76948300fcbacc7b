#pragma once
// The process-wide count of live data-model types, traits and objects per
// class, for leak reports. They are made and destroyed on the GUI thread and on
// loader threads alike, so every change is taken under the registry's lock.

#include <cstdint>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace ov::scrivo::data {

class ObjectCounterRegistry {
public:
    static ObjectCounterRegistry& instance();

    // A class's entry starts at 0 on its first use.
    void add(std::type_index type);
    void remove(std::type_index type);
    // Signed, so that an unbalanced release shows.
    int64_t count(std::type_index type) const;

    template <class T>
    int64_t count() const
    {
        return count(std::type_index(typeid(T)));
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::type_index, int64_t> counts_;
};

// A member that counts its owner class T while it lives.
template <class T>
struct LiveCount {
    LiveCount() { ObjectCounterRegistry::instance().add(typeid(T)); }
    LiveCount(const LiveCount&) : LiveCount() {}
    LiveCount& operator=(const LiveCount&) { return *this; }
    ~LiveCount() { ObjectCounterRegistry::instance().remove(typeid(T)); }
};

} // namespace ov::scrivo::data
