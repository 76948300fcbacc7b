#pragma once
// Targets that other threads reach by id rather than by pointer: a device
// thread posts to an id, the UI thread's loop delivers it, and an event for an
// id that was unregistered meanwhile is dropped instead of reaching a deleted
// object.

#include "uia/EventTarget.h"

#include <cstdint>

namespace OV::UIA {

class AsyncEventTarget : public EventTarget {
public:
    AsyncEventTarget() : asyncId_(registerTarget(this)) {}
    // Waits while another thread's handler of this target runs.
    ~AsyncEventTarget() override { unregister(asyncId_); }

    int32_t getAsyncId() const { return asyncId_; }

    // Any thread. Ids count up from 1 and are never reused.
    static int32_t registerTarget(EventTarget* target);
    static void unregister(int32_t id);

private:
    int32_t asyncId_;
};

// Any thread: the event reaches the target on the UI thread later. Posting
// never waits for a handler. Posted while no loop runs, it waits for one.
void postAsyncEvent(int32_t targetId, int32_t event);
// As postAsyncEvent, except with mode 1: on the UI thread the handler runs
// before the call returns, and before the event window exists (or after it is
// gone) it runs at once on the calling thread.
void sendAsyncEvent(int32_t targetId, int32_t event, int32_t mode);
// The handler of the target with that id, under the registry's lock (held
// while it runs); false when the id is not registered.
bool dispatchAsyncEvent(int32_t event, int32_t targetId);
// As dispatchAsyncEvent; `found` tells whether the id was registered.
bool dispatchAsyncEvent(int32_t event, int32_t targetId, bool& found);

// The UI thread's event window: the loop's posted-message queue, delivered on
// the thread that creates it. With `skip` nothing is created.
bool createAsyncEventWindow(bool skip);
void destroyAsyncEventWindow();
bool hasAsyncEventWindow();
// True on the thread that created the event window while it exists.
bool isAsyncEventThread();

} // namespace OV::UIA
