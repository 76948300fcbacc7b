#pragma once
// Objects that live exactly as long as the engine and are read from the
// audio thread. A reader enters through AutoObjReadGuard with one atomic
// step (no lock, no allocation); the object's end first shuts the door to
// new readers and then waits for those inside to leave, so it is never
// freed under a reader.

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

class AutoObjBase {
public:
    AutoObjBase() = default;
    AutoObjBase(const AutoObjBase&) = delete;
    AutoObjBase& operator=(const AutoObjBase&) = delete;
    virtual ~AutoObjBase() = default;
};

template <class T>
class AutoObj final : public AutoObjBase {
public:
    template <class... Args>
    explicit AutoObj(Args&&... args) : value_(std::forward<Args>(args)...)
    {
    }
    ~AutoObj() override
    {
        readers_.fetch_or(kClosed, std::memory_order_acq_rel);
        while ((readers_.load(std::memory_order_acquire) & ~kClosed) != 0)
            std::this_thread::yield();
    }

    T& Get() { return value_; }
    const T& Get() const { return value_; }

    // Counts a reader in; false once the object is ending.
    bool EnterReader()
    {
        if ((readers_.fetch_add(1, std::memory_order_acquire) & kClosed) == 0)
            return true;
        LeaveReader();
        return false;
    }
    void LeaveReader() { readers_.fetch_sub(1, std::memory_order_release); }
    int32_t GetReaderCount() const { return readers_.load(std::memory_order_acquire) & ~kClosed; }

private:
    static constexpr int32_t kClosed = int32_t(1) << 30;

    T value_;
    std::atomic<int32_t> readers_{0};
};

// Holds an object's values for the guard's scope; null values (and nothing
// to give back) when the object is already ending.
template <class T>
class AutoObjReadGuard {
public:
    explicit AutoObjReadGuard(AutoObj<T>& object)
        : object_(&object), counted_(object.EnterReader())
    {
    }
    AutoObjReadGuard(const AutoObjReadGuard&) = delete;
    AutoObjReadGuard& operator=(const AutoObjReadGuard&) = delete;
    ~AutoObjReadGuard()
    {
        if (counted_)
            object_->LeaveReader();
    }

    T* Get() const { return counted_ ? &object_->Get() : nullptr; }
    explicit operator bool() const { return counted_; }

private:
    AutoObj<T>* object_;
    bool counted_;
};
