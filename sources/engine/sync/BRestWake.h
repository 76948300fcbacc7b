#pragma once
// A count of the writes that can end a render's rest, across all racks. A
// render that found itself at rest trusts that finding, without looking
// again, while the count stands and no whole block ran since. Every value
// the rest check reads from another thread is of a type that raises the
// count on each write, so no writer can be missed.

#include <atomic>
#include <cstdint>

class BRestWake {
public:
    // After the write: a reader that sees the count sees what was written.
    static void Raise() { count_.fetch_add(1, std::memory_order_release); }
    static uint32_t Count() { return count_.load(std::memory_order_acquire); }

private:
    static inline std::atomic<uint32_t> count_{0};
};

// An atomic whose every write raises the rest count; reads are plain atomic loads.
template <typename T>
class BWakeAtomic {
public:
    constexpr BWakeAtomic(T value = T{}) : value_(value) {}
    BWakeAtomic(const BWakeAtomic&) = delete;
    BWakeAtomic& operator=(const BWakeAtomic&) = delete;

    T load(std::memory_order order = std::memory_order_seq_cst) const { return value_.load(order); }
    operator T() const { return value_.load(std::memory_order_acquire); }

    void store(T value, std::memory_order order = std::memory_order_seq_cst)
    {
        value_.store(value, order);
        BRestWake::Raise();
    }
    BWakeAtomic& operator=(T value)
    {
        store(value);
        return *this;
    }
    T exchange(T value, std::memory_order order = std::memory_order_seq_cst)
    {
        return raised(value_.exchange(value, order));
    }
    bool compare_exchange_strong(T& expected, T value, std::memory_order order = std::memory_order_seq_cst)
    {
        const bool swapped = value_.compare_exchange_strong(expected, value, order);
        if (swapped)
            BRestWake::Raise();
        return swapped;
    }
    bool compare_exchange_weak(T& expected, T value, std::memory_order order = std::memory_order_seq_cst)
    {
        const bool swapped = value_.compare_exchange_weak(expected, value, order);
        if (swapped)
            BRestWake::Raise();
        return swapped;
    }
    T fetch_add(T delta, std::memory_order order = std::memory_order_seq_cst)
    {
        return raised(value_.fetch_add(delta, order));
    }
    T fetch_sub(T delta, std::memory_order order = std::memory_order_seq_cst)
    {
        return raised(value_.fetch_sub(delta, order));
    }
    T fetch_or(T bits, std::memory_order order = std::memory_order_seq_cst)
    {
        return raised(value_.fetch_or(bits, order));
    }
    T fetch_and(T bits, std::memory_order order = std::memory_order_seq_cst)
    {
        return raised(value_.fetch_and(bits, order));
    }

private:
    static T raised(T old)
    {
        BRestWake::Raise();
        return old;
    }

    std::atomic<T> value_;
};
