#pragma once
// Breadth-first walks below an item, stopping on the items of the kind that
// the handle type H stands for. The iterator holds plain pointers: the tree
// must not change while it is in use.

#include "tslibs/ovsound/ItemHandle.h"

#include <cstdint>
#include <vector>

namespace OV::SOUND {

// The common base of the repository and the iterators.
class ItemAccessor {
public:
    virtual ~ItemAccessor() = default;
};

template <class H>
class ItemIterator : public ItemAccessor {
public:
    struct Entry {
        Item* item = nullptr;
        uint32_t depth = 0;
    };
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    // Children down to maxDepth levels below the root are visited; the root itself never is.
    explicit ItemIterator(Item* root, uint32_t maxDepth = kNoLimit) : maxDepth_(maxDepth), root_{root, 0}
    {
        expand(root_);
        next();
    }

    const H& current() const { return current_; }
    uint32_t currentDepth() const { return currentEntry_.depth; }
    bool atEnd() const { return !current_.isValid(); }

    void next()
    {
        if (root_.item != nullptr) {
            while (count_ != 0) {
                const Entry entry = pop();
                expand(entry);
                // Items of other kinds are still expanded, so matches below them are found.
                H candidate(entry.item);
                if (candidate.isValid()) {
                    current_ = candidate;
                    currentEntry_ = entry;
                    return;
                }
            }
        }
        current_ = H();
        currentEntry_ = Entry{};
    }

private:
    void expand(const Entry& entry)
    {
        if (entry.item == nullptr || entry.depth >= maxDepth_) return;
        for (uint32_t i = 0; i < entry.item->getChildCount(); ++i)
            push(Entry{entry.item->getChildAt(i), entry.depth + 1});
    }

    // The pending items as a ring: taking one advances the start, and an
    // emptied ring starts again at 0, so a walk reuses one buffer.
    Entry pop()
    {
        const Entry entry = ring_[start_];
        start_ = (start_ + 1) % ring_.size();
        if (--count_ == 0) start_ = 0;
        return entry;
    }
    void push(const Entry& entry)
    {
        if (count_ == ring_.size()) {
            std::vector<Entry> grown(ring_.empty() ? 16 : ring_.size() * 2);
            for (size_t i = 0; i < count_; ++i) grown[i] = ring_[(start_ + i) % ring_.size()];
            ring_.swap(grown);
            start_ = 0;
        }
        ring_[(start_ + count_) % ring_.size()] = entry;
        ++count_;
    }

    uint32_t maxDepth_;
    std::vector<Entry> ring_;
    size_t start_ = 0;
    size_t count_ = 0;
    H current_;
    Entry currentEntry_;
    Entry root_;
};

} // namespace OV::SOUND
