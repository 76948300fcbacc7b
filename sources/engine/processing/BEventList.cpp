#include "engine/processing/BEventList.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>

static_assert(std::is_aggregate_v<BEngineEvent> && std::is_trivially_destructible_v<BEngineEvent>,
              "event nodes live in zeroed memory and are set up when taken");

void BEventList::NodesDeleter::operator()(BEngineEvent* nodes) const
{
    std::free(nodes);
}

void BEventList::Build(int32_t capacity)
{
    capacity_ = capacity < 0 ? 0 : capacity;
    nodes_.reset(static_cast<BEngineEvent*>(std::calloc(std::max<size_t>(static_cast<size_t>(capacity_), 1),
                                                         sizeof(BEngineEvent))));
    if (nodes_ == nullptr)
        throw std::bad_alloc();
    free_ = std::make_unique<BEngineEvent*[]>(static_cast<size_t>(capacity_));
    nextIndex_ = std::make_unique<int32_t[]>(static_cast<size_t>(capacity_));
    std::fill(nextIndex_.get(), nextIndex_.get() + capacity_, -1);
    head_ = tail_ = nullptr;
    count_ = 0;
    changed_ = false;
    freeCount_ = capacity_;
    // Taken from the front first, so the pool hands out nodes in index order.
    for (int32_t i = 0; i < capacity_; ++i)
        free_[i] = &nodes_[capacity_ - 1 - i];
}

BEngineEvent* BEventList::Add()
{
    if (freeCount_ == 0)
        return nullptr;
    BEngineEvent* node = free_[--freeCount_];
    // Copied from one fresh node: a value built in place is written field by
    // field, a copy in wide moves (every release of a held pedal's note adds one).
    static const BEngineEvent kFresh{};
    *node = kFresh;
    node->prev = tail_;
    nextIndex_[static_cast<size_t>(IndexOf(node))] = -1;
    if (tail_ != nullptr) {
        tail_->next = node;
        nextIndex_[static_cast<size_t>(IndexOf(tail_))] = IndexOf(node);
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
    changed_ = true;
    if (addCounter_ != nullptr)
        ++*addCounter_;
    return node;
}

void BEventList::Free(BEngineEvent* node)
{
    // A second free would unlink the list's head and overfill the free stack.
    if (node == nullptr || (node->prev == nullptr && node != head_))
        return;
    if (node->prev != nullptr) {
        node->prev->next = node->next;
        nextIndex_[static_cast<size_t>(IndexOf(node->prev))] = node->next != nullptr ? IndexOf(node->next) : -1;
    } else {
        head_ = node->next;
    }
    nextIndex_[static_cast<size_t>(IndexOf(node))] = -1;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        tail_ = node->prev;
    node->prev = node->next = nullptr;
    --count_;
    free_[freeCount_++] = node;
}

int32_t BEventList::LookAheadFrom(int32_t steps) const
{
    int32_t cursor = head_ != nullptr ? IndexOf(head_) : -1;
    for (int32_t n = 0; n < steps && cursor >= 0; ++n)
        ReadAhead(cursor);
    return cursor;
}

void BEventList::FreeAll()
{
    while (head_ != nullptr)
        Free(head_);
}
