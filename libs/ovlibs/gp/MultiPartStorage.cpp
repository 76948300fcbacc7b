/*
 * Presents a numbered list of parts as one continuous run of bytes. The overall position is base_,
 * the summed size of the parts before the current one, plus the current part's own position, so
 * current_ and base_ must change together; selectPart does this and starts the chosen part at its
 * first byte. Reads and writes use up one part and then select the next, while a seek walks the
 * list from part 0. Writing can change part sizes, so partSize flushes a part before measuring it
 * while kSizesDirty is set.
 */
#include "gp/MultiPartStorage.h"

#include <algorithm>

namespace OV::GP {

template <class Part>
MultiPartStorage<Part>::~MultiPartStorage()
{
    // Named with the class, so the call is not virtual: a derived object's own members are already
    // destroyed at this point.
    MultiPartStorage::closeAll();
}

// Null means either an index outside the list, including -1 for no current part, or a slot whose
// part is not open.
template <class Part>
Part* MultiPartStorage<Part>::part(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= parts_.size()) return nullptr;
    return parts_[static_cast<size_t>(index)].get();
}

template <class Part>
void MultiPartStorage<Part>::growPartList(size_t count)
{
    if (parts_.size() < count) parts_.resize(count);
}

// Setting index 3 in a list of one leaves slots 1 and 2 empty. A part already in the slot is
// destroyed.
template <class Part>
void MultiPartStorage<Part>::setPart(int32_t index, std::unique_ptr<Part> newPart)
{
    if (index < 0) return;
    growPartList(static_cast<size_t>(index) + 1);
    parts_[static_cast<size_t>(index)] = std::move(newPart);
}

// The slot stays, so later parts keep their numbers.
template <class Part>
void MultiPartStorage<Part>::closePart(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= parts_.size()) return;
    parts_[static_cast<size_t>(index)].reset();
}

template <class Part>
void MultiPartStorage<Part>::closeAll()
{
    parts_.clear();
    current_ = -1;
    base_ = 0;
    flags_ = 0;
    mode_ = kModeNone;
    state_ = kStateClosed;
}

// An empty slot counts as 0 bytes. The dirty flag stays set here because it covers the whole list;
// totalSize clears it after visiting every part.
template <class Part>
uint64_t MultiPartStorage<Part>::partSize(int32_t index)
{
    Part* p = part(index);
    if (p == nullptr) return 0;
    if ((flags_ & kSizesDirty) != 0) p->flush();
    return p->size();
}

// With the write bit, a maximum of 100 and parts of 80 and 50 bytes, part 0 holds 80, while part 1
// and a new part 2 can reach 100.
template <class Part>
uint64_t MultiPartStorage<Part>::partCapacity(int32_t index)
{
    if (!hasWriteBit()) return partSize(index);
    // Parts keep the sizes they were written with, whatever maximum this open was
    // given: only the last part (or a new one) grows, and only up to the maximum.
    if (index < 0 || static_cast<size_t>(index) >= parts_.size()) return static_cast<uint64_t>(maxPartSize_);
    const uint64_t size = partSize(index);
    if (static_cast<size_t>(index) + 1 < parts_.size()) return size;
    return std::max(size, static_cast<uint64_t>(maxPartSize_));
}

template <class Part>
uint64_t MultiPartStorage<Part>::sizeBefore(int32_t index)
{
    uint64_t sum = 0;
    const int32_t end = std::min<int64_t>(index, static_cast<int64_t>(parts_.size()));
    for (int32_t i = 0; i < end; ++i) sum += partSize(i);
    return sum;
}

template <class Part>
uint64_t MultiPartStorage<Part>::totalSize()
{
    const uint64_t sum = sizeBefore(static_cast<int32_t>(parts_.size()));
    flags_ &= ~kSizesDirty;
    return sum;
}

// On success the part is open, current and at its first byte; state_ is left for the caller to
// set. An index past the list is opened only with the write bit.
template <class Part>
bool MultiPartStorage<Part>::selectPart(int32_t index)
{
    if (index < 0) return false;
    const bool exists = static_cast<size_t>(index) < parts_.size();
    if (!exists && !hasWriteBit()) return false;
    if (part(index) == nullptr && !openPart(index)) {
        closePart(index);
        // No part is current after a failure: the next access starts again from a known place.
        current_ = -1;
        base_ = 0;
        state_ = kStateError;
        return false;
    }
    Part* p = part(index);
    if (p == nullptr) {
        current_ = -1;
        state_ = kStateError;
        return false;
    }
    current_ = index;
    base_ = static_cast<int64_t>(sizeBefore(index));
    p->seekImpl(0, kSeekBegin);
    return p->isUsable();
}

template <class Part>
int64_t MultiPartStorage<Part>::tellImpl()
{
    if (current_ < 0 || static_cast<size_t>(current_) >= parts_.size()) {
        state_ = kStateError;
        return -1;
    }
    Part* p = part(current_);
    if (p == nullptr) return 0;
    const int64_t position = p->tellImpl();
    if (position < 0) {
        state_ = kStateError;
        return -1;
    }
    return base_ + position;
}

template <class Part>
int64_t MultiPartStorage<Part>::remaining()
{
    Part* p = part(current_);
    if (p == nullptr) return -1;
    const int64_t position = p->tellImpl();
    if (position < 0) return -1;
    const uint64_t total = sizeBefore(static_cast<int32_t>(parts_.size()));
    const uint64_t at = static_cast<uint64_t>(base_ + position);
    return at >= total ? 0 : static_cast<int64_t>(total - at);
}

template <class Part>
uint64_t MultiPartStorage<Part>::read(void* destination, uint64_t length)
{
    if (current_ < 0 && !selectPart(0)) {
        current_ = -1;
        state_ = kStateError;
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    // With parts of 80 and 50 bytes, reading 30 from position 70 takes 10 from part 0 and 20 from
    // part 1.
    while (total < length) {
        Part* p = part(current_);
        const int64_t position = p == nullptr ? -1 : p->tellImpl();
        if (position < 0) {
            state_ = kStateError;
            return total;
        }
        const uint64_t size = partSize(current_);
        const uint64_t available = size > static_cast<uint64_t>(position) ? size - static_cast<uint64_t>(position) : 0;
        const uint64_t rest = length - total;
        // A request that ends exactly at the part's end stops here; the next part is selected when
        // more bytes are wanted.
        if (available >= rest) {
            const uint64_t got = p->read(out + total, rest);
            total += got;
            if (got < rest || !p->isUsable()) {
                state_ = kStateError;
            } else {
                state_ = static_cast<uint64_t>(position) + got == size ? kStateEnd : kStateGood;
            }
            return total;
        }
        if (available > 0) {
            const uint64_t got = p->read(out + total, available);
            total += got;
            if (got < available) {
                state_ = kStateError;
                return total;
            }
        }
        // This part is used up: go on in the next one. Past the last part the data
        // ends short of the request, which is an error, and the position stays at the end.
        if (static_cast<size_t>(current_) + 1 >= parts_.size()) {
            state_ = kStateError;
            return total;
        }
        if (!selectPart(current_ + 1)) {
            current_ = -1;
            state_ = kStateError;
            return total;
        }
    }
    return total;
}

template <class Part>
uint64_t MultiPartStorage<Part>::write(const void* source, uint64_t length)
{
    if (current_ < 0 && !selectPart(0)) {
        current_ = -1;
        state_ = kStateError;
        return 0;
    }
    if (length == 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t total = 0;
    while (total < length) {
        // The current slot can be empty after closePart, which leaves current_ unchanged; the part
        // is then opened again and written from its start.
        if (part(current_) == nullptr) {
            if (!openPart(current_)) {
                closePart(current_);
                state_ = kStateError;
                return 0;
            }
            if (part(current_) == nullptr) {
                state_ = kStateError;
                return 0;
            }
            part(current_)->seekImpl(0, kSeekBegin);
        }
        Part* p = part(current_);
        const int64_t position = p->tellImpl();
        if (position < 0) {
            state_ = kStateError;
            return 0;
        }
        const uint64_t capacity = partCapacity(current_);
        const uint64_t at = static_cast<uint64_t>(position);
        // With a maximum of 100 and parts of 80 and 50 bytes, writing 150 at position 70 puts 10
        // in part 0, 100 in part 1 and 40 in a new part 2.
        const uint64_t room = capacity > at ? capacity - at : 0;
        const uint64_t rest = length - total;
        if (room >= rest) {
            markSizesDirty();
            const uint64_t written = p->write(in + total, rest);
            state_ = written == rest ? kStateGood : kStateError;
            return total + written;
        }
        if (room > 0) {
            const uint64_t written = p->write(in + total, room);
            // Marked before moving on, because selectPart sums the part sizes for the new base_.
            markSizesDirty();
            // A failure before the last piece returns 0 even if earlier parts took bytes; the last
            // piece reports its real count.
            if (written != room) {
                state_ = kStateError;
                return 0;
            }
            total += written;
        }
        if (!selectPart(current_ + 1)) {
            current_ = -1;
            state_ = kStateError;
            return 0;
        }
    }
    markSizesDirty();
    state_ = kStateGood;
    return total;
}

template <class Part>
void MultiPartStorage<Part>::seekImpl(int64_t offset, int32_t origin)
{
    if (origin == kSeekCurrent && !isUsable()) return;
    int64_t target;
    switch (origin) {
    case kSeekBegin: target = offset; break;
    case kSeekCurrent: {
        // Without a position the offset counts from the beginning; an empty current slot counts as
        // standing at base_.
        int64_t position = -1;
        if (Part* p = part(current_)) {
            const int64_t inPart = p->tellImpl();
            if (inPart >= 0) position = base_ + inPart;
        } else if (current_ >= 0 && static_cast<size_t>(current_) < parts_.size()) {
            position = base_;
        }
        target = position < 0 ? offset : position + offset;
        break;
    }
    case kSeekEnd: target = static_cast<int64_t>(totalSize()) - offset; break;
    default: return;
    }
    if (target < 0) {
        state_ = kStateError;
        return;
    }
    // Takes a failure of the part into state_, and ends an earlier error once the part is usable.
    const auto settle = [this](Part* p) {
        if (p == nullptr || !p->isUsable()) {
            state_ = kStateError;
        } else if (!isUsable()) {
            state_ = kStateGood;
        }
    };
    // Kept apart from the loop, which refuses an empty list, while selectPart(0) may open the
    // first part for writing.
    if (target == 0) {
        if (!selectPart(0)) {
            current_ = -1;
            state_ = kStateError;
            return;
        }
        settle(part(0));
        return;
    }
    uint64_t sum = 0;
    for (int32_t i = 0;; ++i) {
        // A target past the last part is past the data; no part file is made for it.
        if (static_cast<size_t>(i) >= parts_.size()) {
            current_ = -1;
            state_ = kStateError;
            return;
        }
        if (!selectPart(i)) {
            state_ = kStateError;
            return;
        }
        const uint64_t size = partSize(i);
        // A target on a boundary stays at the end of the earlier part: with 80 and 50 bytes, 80 is
        // the end of part 0 and 100 is offset 20 in part 1.
        if (sum + size >= static_cast<uint64_t>(target)) {
            Part* p = part(i);
            p->seekImpl(static_cast<int64_t>(static_cast<uint64_t>(target) - sum), kSeekBegin);
            settle(p);
            return;
        }
        // An empty part before the target ends the walk with an error.
        if (size == 0) {
            state_ = kStateError;
            return;
        }
        sum += size;
    }
}

// The member definitions are in this file, so another Part type needs its own instantiation here.
template class MultiPartStorage<FileStorage>;

} // namespace OV::GP
