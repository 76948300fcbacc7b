#pragma once
// Targets that other threads reach by id rather than by pointer: a device
// thread posts to an id, and an event for an id that was unregistered
// meanwhile is dropped instead of reaching a deleted object.

#include "uia/EventTarget.h"

#include <cstdint>

namespace OV::UIA {

class AsyncEventTarget : public EventTarget {
public:
    AsyncEventTarget() : asyncId_(registerTarget(this)) {}
    ~AsyncEventTarget() override { unregister(asyncId_); }

    int32_t getAsyncId() const { return asyncId_; }

    // Ids count up from 1 and are never reused.
    static int32_t registerTarget(EventTarget* target);
    static void unregister(int32_t id);

private:
    int32_t asyncId_;
};

// Delivered later on the UI thread; with mode 1 from the UI thread itself,
// delivered at once.
void postAsyncEvent(int32_t targetId, int32_t eventId, int32_t mode);
// Always delivered later on the UI thread, whatever thread calls.
void queueAsyncEvent(int32_t targetId, int32_t eventCode);

} // namespace OV::UIA
