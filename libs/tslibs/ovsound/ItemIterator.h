#pragma once
// Breadth-first walks below an item, stopping on the items of the kind that
// the handle type H stands for. The iterator holds plain pointers: the tree
// must not change while it is in use.

#include "tslibs/ovsound/ItemHandle.h"

#include <cstdint>
#include <deque>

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
            while (!queue_.empty()) {
                const Entry entry = queue_.front();
                queue_.pop_front();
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
            queue_.push_back(Entry{entry.item->getChildAt(i), entry.depth + 1});
    }

    uint32_t maxDepth_;
    std::deque<Entry> queue_;
    H current_;
    Entry currentEntry_;
    Entry root_;
};

} // namespace OV::SOUND
