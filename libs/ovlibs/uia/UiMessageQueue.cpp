#include "uia/UiMessageQueue.h"

#include "gp/PreAllocatedAtomicStack.h"
#include "platform/UiEventPump.h"

#include <atomic>

namespace OV::UIA::UiMessageQueue {

namespace ui_message_queue_detail {

constexpr int32_t kNodesPerStack = 1024;

struct Queue {
    Queue() : messages(GP::PreAllocatedAtomicStack<UiMessage>::kGrowByTotal, kNodesPerStack) {}
    GP::PreAllocatedAtomicQueue<UiMessage> messages;
    std::atomic<uint64_t> posted{0};
    std::atomic<uint64_t> taken{0};
};

Queue& queue()
{
    static Queue instance;
    return instance;
}

} // namespace ui_message_queue_detail

void post(const UiMessage& message)
{
    ui_message_queue_detail::Queue& q = ui_message_queue_detail::queue();
    // Only the memory running out refuses a push; the wake-up then still goes.
    if (q.messages.push(message) == GP::PreAllocatedAtomicStack<UiMessage>::kPushed)
        q.posted.fetch_add(1);
    platform::UiEventPump::wake();
}

bool take(UiMessage& message)
{
    ui_message_queue_detail::Queue& q = ui_message_queue_detail::queue();
    if (!q.messages.pop(message))
        return false;
    q.taken.fetch_add(1);
    return true;
}

uint64_t pendingCount()
{
    ui_message_queue_detail::Queue& q = ui_message_queue_detail::queue();
    const uint64_t taken = q.taken.load();
    const uint64_t posted = q.posted.load();
    return posted > taken ? posted - taken : 0;
}

} // namespace OV::UIA::UiMessageQueue
