#pragma once
// The UI thread's queue of posted messages: asynchronous events, the wake-ups
// of queued jobs, commands and the loop's own quit. Any thread posts without
// waiting for a handler; a full free list grows instead of losing a message.
// Messages posted before a loop runs wait for it.

#include <cstdint>

namespace OV::UIA {

struct UiMessage {
    enum Kind : int32_t {
        kNone = 0,
        kQuit = 0x12,
        kAsyncEvent = 0x111, // code: the event, id: the target's asynchronous id
        kRunJobs = 0x400,
        kCommand = 0x401, // code: the command id, for the main window
    };
    int32_t kind = kNone;
    int32_t code = 0;
    int32_t id = 0;
};

namespace UiMessageQueue {

// Any thread; wakes the UI thread's wait.
void post(const UiMessage& message);
// The UI thread: the oldest message; false when none is queued.
bool take(UiMessage& message);
// How many messages wait; a loop pass takes only those queued before it
// began, so that a message that posts itself cannot hold it.
uint64_t pendingCount();

} // namespace UiMessageQueue

} // namespace OV::UIA
