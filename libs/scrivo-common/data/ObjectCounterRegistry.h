#pragma once
// The process-wide count of live data-model types, traits and objects per
// class, for leak reports. They are made and destroyed on the GUI thread and on
// loader threads alike: a class's entry is made under the registry's lock and
// counted atomically from then on.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace ov::scrivo::data {

class ObjectCounterRegistry {
public:
    static ObjectCounterRegistry& instance();

    // A class's entry starts at 0 on its first use; it stays where it is
    // for the life of the process.
    std::atomic<int64_t>& counter(std::type_index type);
    void add(std::type_index type) { counter(type).fetch_add(1, std::memory_order_relaxed); }
    void remove(std::type_index type) { counter(type).fetch_sub(1, std::memory_order_relaxed); }
    // Signed, so that an unbalanced release shows.
    int64_t count(std::type_index type) const;

    template <class T>
    int64_t count() const
    {
        return count(std::type_index(typeid(T)));
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::type_index, std::atomic<int64_t>> counts_;
};

// A member that counts its owner class T while it lives.
template <class T>
struct LiveCount {
    LiveCount() { count().fetch_add(1, std::memory_order_relaxed); }
    LiveCount(const LiveCount&) : LiveCount() {}
    LiveCount& operator=(const LiveCount&) { return *this; }
    ~LiveCount() { count().fetch_sub(1, std::memory_order_relaxed); }

private:
    static std::atomic<int64_t>& count()
    {
        static std::atomic<int64_t>& counter = ObjectCounterRegistry::instance().counter(typeid(T));
        return counter;
    }
};

} // namespace ov::scrivo::data
