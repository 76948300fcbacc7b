/*
 * Delivers events to targets known by number rather than by pointer, either directly or through
 * the message queue. An event posted to a target that has since been unregistered finds no entry
 * and is dropped. Dispatch holds the registry's mutex during the handler, so unregistering from
 * another thread waits until that handler has returned.
 */
#include "uia/AsyncEventTarget.h"

#include "uia/UiMessageQueue.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace OV::UIA {

namespace async_event_detail {

// Registration, removal and dispatch take the mutex; posting never does.
struct Registry {
    // Recursive, because a handler runs under it and may itself register, unregister or dispatch
    // on the same thread.
    std::recursive_mutex mutex;
    std::map<int32_t, EventTarget*> targets;
    int32_t lastId = 0;
};

Registry& registry()
{
    // Built on first use, so static objects of other source files can register whatever the order
    // of initialisation.
    static Registry instance;
    return instance;
}

std::atomic<bool> windowExists{false};
std::atomic<std::thread::id> windowThread{};

} // namespace async_event_detail

int32_t AsyncEventTarget::registerTarget(EventTarget* target)
{
    async_event_detail::Registry& table = async_event_detail::registry();
    std::lock_guard guard(table.mutex);
    // Counts up from 1 and does not reuse the number of a removed target, so a late event cannot
    // reach a newer one.
    const int32_t id = ++table.lastId;
    table.targets[id] = target;
    return id;
}

void AsyncEventTarget::unregister(int32_t id)
{
    async_event_detail::Registry& table = async_event_detail::registry();
    std::lock_guard guard(table.mutex);
    table.targets.erase(id);
}

bool dispatchAsyncEvent(int32_t event, int32_t targetId, bool& found)
{
    async_event_detail::Registry& table = async_event_detail::registry();
    // Held while the handler runs: no thread removes the target meanwhile. The
    // handler may destroy its own target; nothing of it is touched afterwards.
    std::lock_guard guard(table.mutex);
    const auto entry = table.targets.find(targetId);
    found = entry != table.targets.end();
    return found && entry->second->handleEvent(event);
}

bool dispatchAsyncEvent(int32_t event, int32_t targetId)
{
    bool found = false;
    return dispatchAsyncEvent(event, targetId, found);
}

void postAsyncEvent(int32_t targetId, int32_t event)
{
    UiMessageQueue::post({UiMessage::kAsyncEvent, event, targetId});
}

void sendAsyncEvent(int32_t targetId, int32_t event, int32_t mode)
{
    // Mode 1 calls the handler before returning when there is no event window or the caller is on
    // its thread. From another thread it is posted, as in every other mode.
    if (mode == 1 && (!hasAsyncEventWindow() || isAsyncEventThread())) {
        dispatchAsyncEvent(event, targetId);
        return;
    }
    postAsyncEvent(targetId, event);
}

bool createAsyncEventWindow(bool skip)
{
    if (skip)
        return true;
    // Stored before the flag, so a thread that sees the window exist also sees its thread;
    // destroying goes the other way round.
    async_event_detail::windowThread.store(std::this_thread::get_id());
    async_event_detail::windowExists.store(true);
    return true;
}

void destroyAsyncEventWindow()
{
    async_event_detail::windowExists.store(false);
    async_event_detail::windowThread.store(std::thread::id());
}

bool hasAsyncEventWindow()
{
    return async_event_detail::windowExists.load();
}

bool isAsyncEventThread()
{
    return hasAsyncEventWindow() && async_event_detail::windowThread.load() == std::this_thread::get_id();
}

} // namespace OV::UIA
