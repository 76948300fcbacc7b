/*
 * Keeps events in a doubly linked list sorted by frame offset: insert fills a pool node and
 * insertNode links it, while clear hands the nodes back.
 */
#include "ab/EventList.h"

#include "gp/RegularAllocator.h"

#include <new>

namespace OV::AB {

// insert builds a whole node in one pool slot, so a larger node could overrun it.
static_assert(sizeof(EventNode) <= EventList::kNodeSize);

MidiEvent* EventList::insert(uint32_t frameOffset, const MidiEvent& event) noexcept
{
    void* memory = pool_->tryAllocate();
    if (memory == nullptr) return nullptr;
    auto* node = new (memory) EventNode{event, nullptr, nullptr};
    node->event.frameOffset = frameOffset;
    insertNode(node);
    return &node->event;
}

// Searched from the tail: most events come in order.
void EventList::insertNode(EventNode* node) noexcept
{
    // With offsets 0, 10, 20, a new 10 passes 20 and lands after the existing 10.
    EventNode* after = tail_;
    while (after != nullptr && after->event.frameOffset > node->event.frameOffset)
        after = after->previous;
    node->previous = after;
    node->next = after != nullptr ? after->next : head_;
    if (node->next != nullptr)
        node->next->previous = node;
    else
        tail_ = node;
    if (after != nullptr)
        after->next = node;
    else
        head_ = node;
    ++count_;
}

void EventList::clear() noexcept
{
    for (EventNode* node = head_; node != nullptr;) {
        // Read before the release, which gives up the node's memory.
        EventNode* next = node->next;
        pool_->release(node);
        node = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

} // namespace OV::AB
