#pragma once
// The link's events. Slots run on the emitting thread outside the signal's
// mutex, on a copy of the slot list, so a slot may connect, disconnect or emit
// on the same signal. A connection outlives its signal harmlessly.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ov::scrivo::ipc {

class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<std::function<void(size_t)>> disconnector, size_t index)
        : disconnector_(std::move(disconnector)), index_(index)
    {
    }
    void disconnect()
    {
        if (auto disconnector = disconnector_.lock())
            (*disconnector)(index_);
    }

private:
    std::weak_ptr<std::function<void(size_t)>> disconnector_;
    size_t index_ = 0;
};

template <class... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal()
    {
        std::weak_ptr<std::function<void(size_t)>> watch;
        {
            std::lock_guard lock(mutex_);
            watch = disconnector_;
            disconnector_.reset();
        }
        // A disconnect still running holds the disconnector, and with it this signal.
        while (!watch.expired())
            std::this_thread::yield();
    }

    Connection connect(Slot slot)
    {
        std::lock_guard lock(mutex_);
        slots_.push_back(std::move(slot));
        if (!disconnector_)
            disconnector_ = std::make_shared<std::function<void(size_t)>>([this](size_t index) { release(index); });
        return Connection(disconnector_, slots_.size() - 1);
    }

    void emit(Args... args)
    {
        std::vector<Slot> slots;
        {
            std::lock_guard lock(mutex_);
            slots = slots_;
        }
        for (const Slot& slot : slots) {
            if (slot)
                slot(args...);
        }
    }

    size_t slotPlaces() const
    {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }

private:
    void release(size_t index)
    {
        std::lock_guard lock(mutex_);
        if (index < slots_.size())
            slots_[index] = nullptr;
        while (!slots_.empty() && !slots_.back())
            slots_.pop_back();
    }

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::shared_ptr<std::function<void(size_t)>> disconnector_;
};

} // namespace ov::scrivo::ipc
