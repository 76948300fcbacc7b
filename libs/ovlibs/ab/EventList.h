#pragma once
// The ordered events of one buffer. Nodes come from a pool made up front and
// are taken without growing it, so inserting on the audio thread never
// reaches the heap; a full pool drops the event (the caller counts it).

#include "ab/MidiEvent.h"

#include <cstdint>

namespace OV::GP::Atomic {
class RegularAllocator;
}

namespace OV::AB {

struct EventNode {
    MidiEvent event;
    EventNode* previous;
    EventNode* next;
};

class EventList {
public:
    static constexpr uint32_t kNodeSize = 64;

    // The pool must hand out nodes of at least kNodeSize bytes and outlive
    // the list.
    explicit EventList(GP::Atomic::RegularAllocator& pool) : pool_(&pool) {}
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    ~EventList() { clear(); }

    // A copy of the event at `frameOffset`, after every node of an equal or
    // smaller offset; the node, so the caller may change its port and
    // message. Null when the pool is exhausted.
    MidiEvent* insert(uint32_t frameOffset, const MidiEvent& event) noexcept;
    // Links a node taken from the pool (its offset already set).
    void insertNode(EventNode* node) noexcept;
    // Every node back to the pool.
    void clear() noexcept;

    const EventNode* head() const noexcept { return head_; }
    bool empty() const noexcept { return head_ == nullptr; }
    uint32_t count() const noexcept { return count_; }
    GP::Atomic::RegularAllocator& pool() const noexcept { return *pool_; }

private:
    GP::Atomic::RegularAllocator* pool_;
    EventNode* head_ = nullptr;
    EventNode* tail_ = nullptr;
    uint32_t count_ = 0;
};

} // namespace OV::AB
