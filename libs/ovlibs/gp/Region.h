#pragma once
// An area of the integer plane as a list of rectangles in y-x bands: nodes are
// sorted by top then left, the rectangles of a band share top and bottom and
// neither overlap nor touch, and vertically adjacent bands with the same
// x-ranges are merged. That form is unique for a given set of points, so two
// regions hold the same area exactly when their lists are equal.

#include "platform/Rect.h"

#include <cstdint>

namespace OV::GP {

struct RegionNode {
    RegionNode* previous;
    RegionNode* next;
    Rect rect;
};

// Prepares the shared node store at start-up of a user; later calls only count.
void initRegionNodeAllocator();

class Region {
public:
    // Answers of containsRect.
    enum RectTest : int { Inside = 0, Outside = 1, Partly = 2 };

    Region() = default;
    explicit Region(const Rect& rect) { setRect(rect); }
    Region(const Region& other) { other.copyTo(*this); }
    Region(Region&& other) noexcept { takeFrom(other); }
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;
    ~Region() { clear(); }

    // Returns every node; the bounds are left to the caller.
    void clear() noexcept;
    void setRect(const Rect& rect) noexcept;
    void copyTo(Region& destination) const;
    // Moves the source's area in and leaves the source empty.
    void takeFrom(Region& source) noexcept;

    // Bounding box of the nodes; without nodes, empty bounds become all zero.
    void updateBounds() noexcept;
    void offset(int32_t dx, int32_t dy) noexcept;

    void addRect(const Rect& rect);
    // this := a op b; this may be a or b.
    void unite(const Region& a, const Region& b);
    void intersect(const Region& a, const Region& b);
    void subtract(const Region& a, const Region& b);

    RectTest containsRect(const Rect& rect) const noexcept;

    // Node primitives for in-place edits.
    // Unlinks and frees a node; the last one gone leaves the region empty.
    void removeNode(RegionNode* node) noexcept;
    // Cuts every rectangle of [first, end) at y; the upper halves go before the
    // run as new nodes. Returns the first new node, null for an empty run.
    RegionNode* splitBand(RegionNode* first, RegionNode* end, int32_t y);

    const Rect& bounds() const { return bounds_; }
    bool isEmpty() const { return first_ == nullptr && bounds_.isEmpty(); }
    // A single rectangle is held by the bounds alone or by one node.
    bool isSingleRect() const { return first_ == last_ && !isEmpty(); }
    const RegionNode* first() const { return first_; }
    const RegionNode* last() const { return last_; }
    int32_t count() const { return count_; }

private:
    using BandFunction = void (*)(Region& result, const RegionNode* a, const RegionNode* aEnd,
                                  const RegionNode* b, const RegionNode* bEnd, int32_t top,
                                  int32_t bottom);

    // The banded walk shared by the set operations; result is neither a nor b.
    static void regionOp(Region& result, const Region& a, const Region& b, BandFunction overlap,
                         bool keepAOnly, bool keepBOnly);
    static void intersectBand(Region& result, const RegionNode* a, const RegionNode* aEnd,
                              const RegionNode* b, const RegionNode* bEnd, int32_t top,
                              int32_t bottom);
    static void uniteBand(Region& result, const RegionNode* a, const RegionNode* aEnd,
                          const RegionNode* b, const RegionNode* bEnd, int32_t top, int32_t bottom);
    static void subtractBand(Region& result, const RegionNode* a, const RegionNode* aEnd,
                             const RegionNode* b, const RegionNode* bEnd, int32_t top,
                             int32_t bottom);

    // Runs op into a temporary when this is an operand.
    template <typename Op> void assignResult(const Region& a, const Region& b, Op op);

    void appendRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void appendBand(const RegionNode* from, const RegionNode* end, int32_t top, int32_t bottom);
    void insertBefore(RegionNode* position, RegionNode* node) noexcept;
    // Merges the band [current, currentEnd) into the one starting at previous
    // when they touch and have the same x-ranges; answers the band now later.
    RegionNode* coalesce(RegionNode* previous, RegionNode* current,
                         RegionNode* currentEnd) noexcept;
    // Joins [left, right) into the x-ranges of a band; answers its first node.
    RegionNode* mergeIntoBand(RegionNode* band, RegionNode* end, int32_t left, int32_t right);
    static RegionNode* bandEndOf(RegionNode* node) noexcept;
    static RegionNode* bandStartOf(RegionNode* node) noexcept;

    RegionNode* first_ = nullptr;
    RegionNode* last_ = nullptr;
    int32_t count_ = 0;
    Rect bounds_;
};

} // namespace OV::GP
