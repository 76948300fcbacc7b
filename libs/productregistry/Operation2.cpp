#include "productregistry/Operation2.h"

namespace OV::VT3 {

Operation2::Operation2(int32_t kind) : kind_(kind)
{
    if (!isAttached())
        state_ = kTaskUnusable;
}

bool Operation2::isActive() const
{
    const int32_t state = state_.load();
    return state != kTaskIdle && state != kTaskUnusable;
}

void Operation2::setState(int32_t state)
{
    {
        std::lock_guard lock(stateMutex_);
        state_ = state;
    }
    stateChanged_.notify_all();
}

bool Operation2::queueStart()
{
    int32_t idle = kTaskIdle;
    if (!state_.compare_exchange_strong(idle, kTaskQueued))
        return false;
    return post([self = shared_from_this()] {
        if (self->state() == kTaskRunning || self->state() == kTaskUnusable)
            return;
        self->setState(kTaskRunning);
        self->emit(kEventStateChanged, kTaskRunning, nullptr);
        if (self->isAttached())
            self->onStartImpl();
    });
}

int32_t Operation2::cancel(bool wait)
{
    if (!isActive())
        return 3;
    if (!cancelRequested_.exchange(true))
        post([self = shared_from_this()] { self->onCancelImpl(); });
    if (wait) {
        std::unique_lock lock(stateMutex_);
        stateChanged_.wait(lock, [this] { return !isActive(); });
    }
    return 0;
}

void Operation2::finish(int32_t result, std::shared_ptr<const OperationData> data, bool failed)
{
    emit(failed ? kEventFailed : kEventSucceeded, result, std::move(data));
    if (isActive()) {
        setState(kTaskIdle);
        emit(kEventStateChanged, kTaskIdle, nullptr);
    }
}

void Operation2::emit(int32_t event, int32_t status, std::shared_ptr<const OperationData> data)
{
    post([self = shared_from_this(), event, status, data = std::move(data)] {
        // A copy: a receiver may change the listeners.
        const std::map<const void*, Listener> listeners = self->listeners_;
        for (const auto& [key, listener] : listeners)
            if (listener)
                listener(event, status, data);
    });
}

void Operation2::addListener(const void* key, Listener listener)
{
    post([self = shared_from_this(), key, listener = std::move(listener)]() mutable {
        self->listeners_[key] = std::move(listener);
    });
}

void Operation2::removeListener(const void* key)
{
    post([self = shared_from_this(), key] { self->listeners_.erase(key); });
}

} // namespace OV::VT3
