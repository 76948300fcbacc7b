#include "uia/AsyncEventTarget.h"

#include "uia/InvokeInGuiThread.h"

#include <map>
#include <mutex>

namespace OV::UIA {

namespace {

struct AsyncTargetTable {
    std::mutex mutex;
    std::map<int32_t, EventTarget*> targets;
    int32_t lastId = 0;
};

AsyncTargetTable& asyncTargets()
{
    static AsyncTargetTable table;
    return table;
}

} // namespace

int32_t AsyncEventTarget::registerTarget(EventTarget* target)
{
    AsyncTargetTable& table = asyncTargets();
    std::lock_guard guard(table.mutex);
    const int32_t id = ++table.lastId;
    table.targets[id] = target;
    return id;
}

void AsyncEventTarget::unregister(int32_t id)
{
    AsyncTargetTable& table = asyncTargets();
    std::lock_guard guard(table.mutex);
    table.targets.erase(id);
}

EventTarget* findAsyncTarget(int32_t id)
{
    AsyncTargetTable& table = asyncTargets();
    std::lock_guard guard(table.mutex);
    const auto found = table.targets.find(id);
    return found != table.targets.end() ? found->second : nullptr;
}

void postAsyncEvent(int32_t targetId, int32_t eventId, int32_t mode)
{
    if (mode == 1 && InvokeInGuiThread::isGuiThread()) {
        if (EventTarget* target = findAsyncTarget(targetId)) target->handleEvent(eventId);
        return;
    }
    EventQueue::instance().postAsync(targetId, eventId);
}

void queueAsyncEvent(int32_t targetId, int32_t eventCode) { EventQueue::instance().postAsync(targetId, eventCode); }

} // namespace OV::UIA
