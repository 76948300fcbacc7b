#pragma once
// The data objects' signals: each guards its callbacks with its own mutex,
// calls them outside it in connection order, and lets a callback's exception
// reach the operation that fired.
//
// The signal's state is made by the first connection: the schemas' initial
// documents hold hundreds of objects nobody listens to, built with every
// engine.

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <utility>

namespace ov::scrivo::data {

template <class... Args>
class Signal {
public:
    using Callbacks = boost::signals2::signal<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { delete callbacks_.load(std::memory_order_acquire); }

    template <class... ConnectArgs>
    boost::signals2::connection connect(ConnectArgs&&... arguments)
    {
        return made().connect(std::forward<ConnectArgs>(arguments)...);
    }

    template <class... CallArgs>
    void operator()(CallArgs&&... arguments)
    {
        if (Callbacks* callbacks = callbacks_.load(std::memory_order_acquire))
            (*callbacks)(std::forward<CallArgs>(arguments)...);
    }

    bool empty() const
    {
        const Callbacks* callbacks = callbacks_.load(std::memory_order_acquire);
        return callbacks == nullptr || callbacks->empty();
    }

    std::size_t num_slots() const
    {
        const Callbacks* callbacks = callbacks_.load(std::memory_order_acquire);
        return callbacks == nullptr ? 0 : callbacks->num_slots();
    }

private:
    // Two first connections at once: one made signal wins, the other goes.
    Callbacks& made()
    {
        Callbacks* callbacks = callbacks_.load(std::memory_order_acquire);
        if (callbacks != nullptr)
            return *callbacks;
        auto* fresh = new Callbacks;
        if (callbacks_.compare_exchange_strong(callbacks, fresh, std::memory_order_acq_rel))
            return *fresh;
        delete fresh;
        return *callbacks;
    }

    std::atomic<Callbacks*> callbacks_{nullptr};
};

} // namespace ov::scrivo::data
