#pragma once
// The pooled lists that hold the engine's events. Every node comes from a
// list's own fixed pool, built before processing starts, so the audio thread
// takes and returns nodes without allocating.

#include "engine/events/BEngineEvent.h"

#include <cstdint>
#include <memory>

// A doubly linked list of events over a fixed pool of nodes.
class BEventList {
public:
    BEventList() = default;
    explicit BEventList(int32_t capacity) { Build(capacity); }
    BEventList(const BEventList&) = delete;
    BEventList& operator=(const BEventList&) = delete;

    // Sizes the pool; every node becomes free. Not on the audio thread.
    void Build(int32_t capacity);

    // A free node with default fields, appended at the tail (and the changed
    // flag set); null when the pool is exhausted.
    BEngineEvent* Add();
    // Unlinks the node and returns it to the pool; a node not in the list
    // (freed already) is ignored.
    void Free(BEngineEvent* node);
    // Returns every node to the pool. Most lists are empty when cleared: the
    // check costs no call.
    void Clear()
    {
        if (head_ != nullptr)
            FreeAll();
        changed_ = false;
    }

    BEngineEvent* Head() const { return head_; }
    BEngineEvent* Tail() const { return tail_; }
    // The node's position in the pool, for storage kept beside it.
    int32_t IndexOf(const BEngineEvent* node) const { return static_cast<int32_t>(node - nodes_.get()); }
    BEngineEvent* At(int32_t index) const { return &nodes_[static_cast<size_t>(index)]; }
    // Whether the node is in the list (not free).
    bool Holds(const BEngineEvent* node) const { return node->prev != nullptr || node == head_; }
    // A walk of a long list waits on each node's memory in turn. It reads
    // ahead instead: the cursor starts `steps` nodes after the head, and
    // each call asks for the cursor's node and moves it one node on. The
    // links it follows are kept beside the nodes; a stale cursor only stops
    // the reading ahead.
    int32_t LookAheadFrom(int32_t steps) const;
    void ReadAhead(int32_t& cursor) const
    {
        if (cursor < 0)
            return;
        const char* node = reinterpret_cast<const char*>(&nodes_[static_cast<size_t>(cursor)]);
        __builtin_prefetch(node);
        __builtin_prefetch(node + 64);
        cursor = nextIndex_[static_cast<size_t>(cursor)];
    }
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }
    // Every Add from now on raises `*counter` (null: none).
    void CountAddsIn(uint32_t* counter) { addCounter_ = counter; }

private:
    void FreeAll();

    struct NodesDeleter {
        void operator()(BEngineEvent* nodes) const;
    };
    // Zeroed pages, set up by Add: a node's page becomes resident when the
    // list first holds that many events.
    std::unique_ptr<BEngineEvent[], NodesDeleter> nodes_;
    std::unique_ptr<BEngineEvent*[]> free_;
    // Each node's next, as a pool index (-1: none or free).
    std::unique_ptr<int32_t[]> nextIndex_;
    int32_t freeCount_ = 0;
    int32_t capacity_ = 0;
    BEngineEvent* head_ = nullptr;
    BEngineEvent* tail_ = nullptr;
    int32_t count_ = 0;
    bool changed_ = false;
    uint32_t* addCounter_ = nullptr;
};
