/*
 * Keeps an area as rectangles and computes unions, intersections, differences and containment on
 * it. The rectangles form a doubly linked list sorted by top, then left; those with the same top
 * form a band, share one bottom and do not touch sideways, and stacked bands with equal spans are
 * joined. A plain rectangle may live in bounds_ alone, without nodes. addRect() edits the list in
 * place, while unite(), intersect() and subtract() answer simple cases directly and otherwise
 * sweep both lists downwards in regionOp().
 */
#include "gp/Region.h"

#include "gp/DARegularAllocator.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace OV::GP {

namespace region_detail {

// Repaint areas are built and dropped at a high rate, so nodes come from a
// shared pool of blocks rather than the heap one by one.
constexpr size_t kRegionNodesPerBlock = 8192;
constexpr size_t kMostRegionNodesPerBlock = 6710886;

// Never destroyed: regions with static lifetime may still free nodes at exit.
DA::RegularAllocator& nodePool()
{
    static auto* pool = new DA::RegularAllocator(sizeof(RegionNode), kRegionNodesPerBlock, kMostRegionNodesPerBlock);
    return *pool;
}

RegionNode* takeNode() { return static_cast<RegionNode*>(nodePool().allocate()); } // throws std::bad_alloc
void giveNode(RegionNode* node) noexcept { nodePool().deallocate(node); }

// Gives the first node of the next band, or null after the last band. node must not be null, since
// its top is read first.
const RegionNode* bandEnd(const RegionNode* node)
{
    const int32_t top = node->rect.top;
    while (node != nullptr && node->rect.top == top)
        node = node->next;
    return node;
}

} // namespace region_detail

using region_detail::bandEnd;
using region_detail::giveNode;
using region_detail::takeNode;

// The pool's first block is never given back: taking one node makes it.
void initRegionNodeAllocator()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] { giveNode(takeNode()); });
}

Region& Region::operator=(const Region& other)
{
    other.copyTo(*this);
    return *this;
}

Region& Region::operator=(Region&& other) noexcept
{
    takeFrom(other);
    return *this;
}

// Gives the nodes back but leaves bounds_ alone. Non-empty bounds without nodes stand for a plain
// rectangle, so clearing the list does not by itself empty the region; setRect() with an empty
// rectangle does.
void Region::clear() noexcept
{
    for (RegionNode* node = first_; node != nullptr;) {
        RegionNode* next = node->next;
        giveNode(node);
        node = next;
    }
    first_ = last_ = nullptr;
    count_ = 0;
}

void Region::setRect(const Rect& rect) noexcept
{
    clear();
    bounds_ = rect.isEmpty() ? Rect{} : rect;
}

// Overwrites the nodes destination already has before taking new ones: copying 5 rectangles onto 3
// reuses those 3 and appends 2, and copying 3 onto 5 removes the last 2.
void Region::copyTo(Region& destination) const
{
    if (&destination == this) return;
    if (isSingleRect() || isEmpty()) {
        destination.setRect(bounds_);
        return;
    }
    RegionNode* target = destination.first_;
    for (const RegionNode* node = first_; node != nullptr; node = node->next) {
        if (target != nullptr) {
            target->rect = node->rect;
            target = target->next;
        } else {
            destination.appendRect(node->rect.left, node->rect.top, node->rect.right,
                                   node->rect.bottom);
        }
    }
    while (target != nullptr) {
        RegionNode* next = target->next;
        destination.removeNode(target);
        target = next;
    }
    destination.bounds_ = bounds_;
}

void Region::takeFrom(Region& source) noexcept
{
    if (&source == this) return;
    if (source.isSingleRect() || source.isEmpty()) {
        setRect(source.bounds_);
    } else {
        clear();
        first_ = source.first_;
        last_ = source.last_;
        count_ = source.count_;
        bounds_ = source.bounds_;
        // The links are cut before source.setRect() below, which would otherwise give back the
        // nodes just taken over.
        source.first_ = source.last_ = nullptr;
        source.count_ = 0;
    }
    source.setRect(Rect{});
}

void Region::updateBounds() noexcept
{
    // Without nodes the bounds are the region's only data, so non-empty ones are kept.
    if (first_ == nullptr) {
        if (bounds_.isEmpty()) bounds_ = Rect{};
        return;
    }
    // Bands are sorted, so top and bottom come from the ends of the list.
    Rect box{first_->rect.left, first_->rect.top, first_->rect.right, last_->rect.bottom};
    for (const RegionNode* node = first_; node != nullptr; node = node->next) {
        box.left = std::min(box.left, node->rect.left);
        box.right = std::max(box.right, node->rect.right);
        box.bottom = std::max(box.bottom, node->rect.bottom);
    }
    bounds_ = box;
}

void Region::offset(int32_t dx, int32_t dy) noexcept
{
    if (isEmpty()) return;
    auto move = [dx, dy](Rect& rect) {
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
    };
    move(bounds_);
    for (RegionNode* node = first_; node != nullptr; node = node->next)
        move(node->rect);
}

// Adds rect in place by walking y from its top to its bottom, one band or gap per pass. Example,
// as left, top, right, bottom: {0,0,10,10} plus {5,5,15,15} splits the old rectangle at 5, widens
// its lower half to 0..15 and adds a band with span 5..15 from 10 to 15, which makes three bands.
void Region::addRect(const Rect& rect)
{
    if (rect.isEmpty()) return;
    if (isEmpty() || (isSingleRect() && Rect::contains(rect, bounds_))) {
        setRect(rect);
        return;
    }
    if (isSingleRect() && Rect::contains(bounds_, rect)) return;
    // The rectangle held in bounds_ must become a node before bounds_ grows below, or its shape
    // would be lost.
    if (first_ == nullptr) appendRect(bounds_.left, bounds_.top, bounds_.right, bounds_.bottom);
    bounds_ = {std::min(bounds_.left, rect.left), std::min(bounds_.top, rect.top),
               std::max(bounds_.right, rect.right), std::max(bounds_.bottom, rect.bottom)};

    RegionNode* node = first_;
    while (node != nullptr && node->rect.bottom <= rect.top)
        node = bandEndOf(node);
    RegionNode* touched = nullptr;
    int32_t y = rect.top;
    while (y < rect.bottom) {
        if (node == nullptr || node->rect.top > y) {
            // No band covers y: the part of the rectangle down to the next band is a band.
            const int32_t bottom = node != nullptr ? std::min(rect.bottom, node->rect.top) : rect.bottom;
            RegionNode* band = takeNode();
            band->rect = {rect.left, y, rect.right, bottom};
            insertBefore(node, band);
            if (touched == nullptr) touched = band;
            y = bottom;
            continue;
        }
        RegionNode* end = bandEndOf(node);
        // After this split the copies hold the part above y, and node still heads the part
        // starting at y.
        if (node->rect.top < y) splitBand(node, end, y);
        RegionNode* band = node;
        // The band reaches below rect, so only the copies above rect.bottom are widened; the
        // originals become the band that follows, hence end = node.
        if (node->rect.bottom > rect.bottom) {
            band = splitBand(node, end, rect.bottom);
            end = node;
        }
        band = mergeIntoBand(band, end, rect.left, rect.right);
        if (touched == nullptr) touched = band;
        y = band->rect.bottom;
        node = end;
    }

    // Rejoin the touched bands with each other and with their neighbours.
    RegionNode* band = touched;
    // The band above may now have the same spans as the first touched one, so the check starts
    // there. touched is set, because a non-empty rect runs the loop above at least once.
    if (band->previous != nullptr) band = bandStartOf(band->previous);
    while (band != nullptr) {
        RegionNode* next = bandEndOf(band);
        if (next == nullptr || next->rect.top > rect.bottom) break;
        // After a merge band stays put and is compared with what now follows it; otherwise the
        // check moves down one band.
        if (coalesce(band, next, bandEndOf(next)) != band) band = next;
    }
}

RegionNode* Region::mergeIntoBand(RegionNode* band, RegionNode* end, int32_t left, int32_t right)
{
    const int32_t top = band->rect.top;
    const int32_t bottom = band->rect.bottom;
    RegionNode* node = band;
    while (node != end && node->rect.right < left)
        node = node->next;
    if (node == end || node->rect.left > right) {
        RegionNode* added = takeNode();
        added->rect = {left, top, right, bottom};
        insertBefore(node, added);
        return node == band ? added : band;
    }
    // node is the first rectangle that overlaps or touches [left, right).
    node->rect.left = std::min(node->rect.left, left);
    node->rect.right = std::max(node->rect.right, right);
    while (node->next != end && node->next->rect.left <= node->rect.right) {
        node->rect.right = std::max(node->rect.right, node->next->rect.right);
        removeNode(node->next);
    }
    return band;
}

RegionNode* Region::bandEndOf(RegionNode* node) noexcept
{
    return const_cast<RegionNode*>(bandEnd(node));
}

RegionNode* Region::bandStartOf(RegionNode* node) noexcept
{
    while (node->previous != nullptr && node->previous->rect.top == node->rect.top)
        node = node->previous;
    return node;
}

// When the target is also an operand, writing into it would destroy the input while it is read, so
// the result is built aside and its nodes are taken over.
template <typename Op> void Region::assignResult(const Region& a, const Region& b, Op op)
{
    if (this == &a || this == &b) {
        Region result;
        op(result);
        takeFrom(result);
    } else {
        clear();
        op(*this);
    }
}

void Region::unite(const Region& a, const Region& b)
{
    if (&a == &b || b.isEmpty()) {
        a.copyTo(*this);
        return;
    }
    if (a.isEmpty()) {
        b.copyTo(*this);
        return;
    }
    if (a.isSingleRect() && Rect::contains(a.bounds_, b.bounds_)) {
        a.copyTo(*this);
        return;
    }
    if (b.isSingleRect() && Rect::contains(b.bounds_, a.bounds_)) {
        b.copyTo(*this);
        return;
    }
    // The two flags keep the strips covered by a alone and by b alone. A union needs both, an
    // intersection neither, and a difference only those of a.
    assignResult(a, b, [&](Region& result) { regionOp(result, a, b, uniteBand, true, true); });
}

void Region::intersect(const Region& a, const Region& b)
{
    if (a.isEmpty() || b.isEmpty() || !Rect::overlap(a.bounds_, b.bounds_)) {
        setRect(Rect{});
        return;
    }
    if (&a == &b) {
        a.copyTo(*this);
        return;
    }
    if (a.isSingleRect() && b.isSingleRect()) {
        setRect({std::max(a.bounds_.left, b.bounds_.left), std::max(a.bounds_.top, b.bounds_.top),
                 std::min(a.bounds_.right, b.bounds_.right),
                 std::min(a.bounds_.bottom, b.bounds_.bottom)});
        return;
    }
    if (a.isSingleRect() && Rect::contains(a.bounds_, b.bounds_)) {
        b.copyTo(*this);
        return;
    }
    if (b.isSingleRect() && Rect::contains(b.bounds_, a.bounds_)) {
        a.copyTo(*this);
        return;
    }
    assignResult(a, b,
                 [&](Region& result) { regionOp(result, a, b, intersectBand, false, false); });
}

void Region::subtract(const Region& a, const Region& b)
{
    if (a.isEmpty() || b.isEmpty() || !Rect::overlap(a.bounds_, b.bounds_)) {
        a.copyTo(*this);
        return;
    }
    if (&a == &b) {
        setRect(Rect{});
        return;
    }
    assignResult(a, b,
                 [&](Region& result) { regionOp(result, a, b, subtractBand, true, false); });
}

// Walks the list with y as the line down to which rect has been dealt with. Example: a band from 0
// to 10 with span 0..10 and one from 10 to 20 with span 0..5, asked about {0,5,8,15}. The first
// moves y to 10; the second ends at 5, short of 8, so the loop stops and the answer is Partly.
Region::RectTest Region::containsRect(const Rect& rect) const noexcept
{
    if (bounds_.isEmpty() || rect.isEmpty() || !Rect::overlap(bounds_, rect)) return Outside;
    if (first_ == last_) return Rect::contains(bounds_, rect) ? Inside : Partly;

    bool partIn = false;
    bool partOut = false;
    int32_t y = rect.top;
    for (const RegionNode* node = first_; node != nullptr; node = node->next) {
        const Rect& r = node->rect;
        if (r.bottom <= y) continue;
        if (r.top > y) {
            // A strip of the rectangle no band covers.
            partOut = true;
            if (partIn || r.top >= rect.bottom) break;
            y = r.top;
        }
        if (r.right <= rect.left) continue;
        if (r.left > rect.left) {
            partOut = true;
            if (partIn) break;
        }
        if (r.left < rect.right) {
            partIn = true;
            if (partOut) break;
        }
        if (r.right < rect.right) break; // bands are maximal: the rest of the row is out
        y = r.bottom;
        if (y >= rect.bottom) break;
    }
    if (!partIn) return Outside;
    // Finding both an inside and an outside part leaves the loop before y reaches rect.bottom, so
    // y alone tells these two answers apart.
    return y < rect.bottom ? Partly : Inside;
}

void Region::removeNode(RegionNode* node) noexcept
{
    (node->previous != nullptr ? node->previous->next : first_) = node->next;
    (node->next != nullptr ? node->next->previous : last_) = node->previous;
    giveNode(node);
    --count_;
    // Without nodes the bounds would read as a rectangle still held.
    if (first_ == nullptr) bounds_ = Rect{};
}

// Cuts a band at y, which must lie strictly between its top and bottom. Copies placed in front
// take the upper part and the original nodes keep the lower, so pointers to them now mean the
// lower band. Returns the first copy, the start of the upper band.
RegionNode* Region::splitBand(RegionNode* first, RegionNode* end, int32_t y)
{
    RegionNode* firstCopy = nullptr;
    for (RegionNode* node = first; node != end; node = node->next) {
        RegionNode* copy = takeNode();
        copy->rect = {node->rect.left, node->rect.top, node->rect.right, y};
        insertBefore(first, copy);
        if (firstCopy == nullptr) firstCopy = copy;
        node->rect.top = y;
    }
    return firstCopy;
}

void Region::insertBefore(RegionNode* position, RegionNode* node) noexcept
{
    node->next = position;
    // A null position means the end of the list. node's own links are set first, because
    // position->previous is overwritten below.
    node->previous = position != nullptr ? position->previous : last_;
    (node->previous != nullptr ? node->previous->next : first_) = node;
    (position != nullptr ? position->previous : last_) = node;
    ++count_;
}

void Region::appendRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    RegionNode* node = takeNode();
    node->rect = {left, top, right, bottom};
    insertBefore(nullptr, node);
}

void Region::appendBand(const RegionNode* from, const RegionNode* end, int32_t top,
                        int32_t bottom)
{
    for (; from != end; from = from->next)
        appendRect(from->rect.left, top, from->rect.right, bottom);
}

// Joins two neighbouring bands when one ends where the other starts and their spans are identical:
// heights 0..5 and 5..9 become 0..9. Returns the band to compare with next: previous after a merge
// or when current is empty, otherwise current.
RegionNode* Region::coalesce(RegionNode* previous, RegionNode* current,
                             RegionNode* currentEnd) noexcept
{
    if (current == nullptr || current == currentEnd) return previous;
    if (previous == nullptr || previous->rect.bottom != current->rect.top) return current;
    const RegionNode* p = previous;
    const RegionNode* c = current;
    for (; p != current && c != currentEnd; p = p->next, c = c->next) {
        if (p->rect.left != c->rect.left || p->rect.right != c->rect.right) return current;
    }
    if (p != current || c != currentEnd) return current; // different rectangle counts
    const int32_t bottom = current->rect.bottom;
    for (RegionNode* node = previous; node != current; node = node->next)
        node->rect.bottom = bottom;
    while (current != currentEnd) {
        RegionNode* next = current->next;
        removeNode(current);
        current = next;
    }
    return previous;
}

// Sweeps two regions downwards in strips, ybot being the bottom of the last one. Example, the
// union of {0,0,10,10} and {5,5,15,15}: a alone gives the strip 0 to 5, overlap() fills 5 to 10,
// and the remainder of b gives 10 to 15.
void Region::regionOp(Region& result, const Region& a, const Region& b, BandFunction overlap,
                      bool keepAOnly, bool keepBOnly)
{
    // A region held by its bounds alone reads as a list of one node.
    RegionNode aSingle{nullptr, nullptr, a.bounds_};
    RegionNode bSingle{nullptr, nullptr, b.bounds_};
    const RegionNode* r1 = a.first_ != nullptr ? a.first_ : &aSingle;
    const RegionNode* r2 = b.first_ != nullptr ? b.first_ : &bSingle;

    RegionNode* previousBand = nullptr;
    // Appends through `append` and merges what it added with the band before.
    auto emit = [&](auto append) {
        // The old last node leads to the first one added; if nothing was added, coalesce() gets
        // null and previousBand stays as it was.
        RegionNode* before = result.last_;
        append();
        RegionNode* added = before != nullptr ? before->next : result.first_;
        previousBand = result.coalesce(previousBand, added, nullptr);
    };

    int32_t ybot = std::min(r1->rect.top, r2->rect.top);
    while (r1 != nullptr && r2 != nullptr) {
        const RegionNode* r1End = bandEnd(r1);
        const RegionNode* r2End = bandEnd(r2);
        int32_t ytop;
        if (r1->rect.top < r2->rect.top) {
            // An earlier strip may have used this band down to ybot already, so its top is
            // clamped.
            const int32_t top = std::max(r1->rect.top, ybot);
            const int32_t bottom = std::min(r1->rect.bottom, r2->rect.top);
            if (keepAOnly && top < bottom)
                emit([&] { result.appendBand(r1, r1End, top, bottom); });
            ytop = r2->rect.top;
        } else if (r2->rect.top < r1->rect.top) {
            const int32_t top = std::max(r2->rect.top, ybot);
            const int32_t bottom = std::min(r2->rect.bottom, r1->rect.top);
            if (keepBOnly && top < bottom)
                emit([&] { result.appendBand(r2, r2End, top, bottom); });
            ytop = r1->rect.top;
        } else {
            ytop = r1->rect.top;
        }
        ytop = std::max(ytop, ybot);
        ybot = std::min(r1->rect.bottom, r2->rect.bottom);
        // For bands that do not meet, such as 0..5 and 10..15, ytop is 10 and ybot 5: nothing is
        // emitted here, and the band ending at 5 is passed below.
        if (ybot > ytop) emit([&] { overlap(result, r1, r1End, r2, r2End, ytop, ybot); });
        if (r1->rect.bottom == ybot) r1 = r1End;
        if (r2->rect.bottom == ybot) r2 = r2End;
    }

    const RegionNode* rest = r1 != nullptr ? r1 : r2;
    if (rest != nullptr && (r1 != nullptr ? keepAOnly : keepBOnly)) {
        while (rest != nullptr) {
            const RegionNode* end = bandEnd(rest);
            const int32_t top = std::max(rest->rect.top, ybot);
            const int32_t bottom = rest->rect.bottom;
            if (top < bottom) emit([&] { result.appendBand(rest, end, top, bottom); });
            rest = end;
        }
    }
    result.updateBounds();
}

// Walks both bands together and moves past whichever span ends first, or both if they end
// together. Spans 0..10, 20..30 against 5..25 give 5..10 and 20..25.
void Region::intersectBand(Region& result, const RegionNode* a, const RegionNode* aEnd,
                           const RegionNode* b, const RegionNode* bEnd, int32_t top,
                           int32_t bottom)
{
    while (a != aEnd && b != bEnd) {
        const int32_t left = std::max(a->rect.left, b->rect.left);
        const int32_t right = std::min(a->rect.right, b->rect.right);
        if (left < right) result.appendRect(left, top, right, bottom);
        const bool aEnds = a->rect.right == right;
        const bool bEnds = b->rect.right == right;
        if (aEnds) a = a->next;
        if (bEnds) b = b->next;
    }
}

// Takes spans from both bands by ascending left edge and widens current while the next one
// overlaps or touches it. Both bands must hold at least one span, since the first is taken without
// a test.
void Region::uniteBand(Region& result, const RegionNode* a, const RegionNode* aEnd,
                       const RegionNode* b, const RegionNode* bEnd, int32_t top, int32_t bottom)
{
    auto nextLeftmost = [&]() -> const Rect& {
        const bool takeA = b == bEnd || (a != aEnd && a->rect.left < b->rect.left);
        const RegionNode*& from = takeA ? a : b;
        const Rect& rect = from->rect;
        from = from->next;
        return rect;
    };
    Rect current = nextLeftmost();
    while (a != aEnd || b != bEnd) {
        const Rect& rect = nextLeftmost();
        if (rect.left <= current.right) {
            current.right = std::max(current.right, rect.right);
        } else {
            result.appendRect(current.left, top, current.right, bottom);
            current = rect;
        }
    }
    result.appendRect(current.left, top, current.right, bottom);
}

void Region::subtractBand(Region& result, const RegionNode* a, const RegionNode* aEnd,
                          const RegionNode* b, const RegionNode* bEnd, int32_t top,
                          int32_t bottom)
{
    int32_t x = a->rect.left;
    auto nextMinuend = [&] {
        a = a->next;
        if (a != aEnd) x = a->rect.left;
    };
    while (a != aEnd && b != bEnd) {
        if (b->rect.right <= x) {
            b = b->next;
            continue;
        }
        if (b->rect.left >= a->rect.right) {
            if (x < a->rect.right) result.appendRect(x, top, a->rect.right, bottom);
            nextMinuend();
            continue;
        }
        if (b->rect.left > x) result.appendRect(x, top, b->rect.left, bottom);
        x = b->rect.right;
        // When b's span covers the rest of a's, b stays where it is, because it may reach into a's
        // next span too.
        if (x >= a->rect.right)
            nextMinuend();
        else
            b = b->next;
    }
    while (a != aEnd) {
        if (x < a->rect.right) result.appendRect(x, top, a->rect.right, bottom);
        nextMinuend();
    }
}

} // namespace OV::GP
