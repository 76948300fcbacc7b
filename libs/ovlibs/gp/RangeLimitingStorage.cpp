/*
 * Confines reads, writes and seeks to a window of another storage. It keeps no position of its
 * own: the inner storage's position is asked for when needed and checked against start_ and
 * length_, so moving the inner storage directly moves the window's position too. open() must
 * succeed first; from then on reads, writes and seeks record their outcome in state_, and close()
 * undoes the opening.
 */
#include "gp/RangeLimitingStorage.h"

#include <algorithm>

namespace OV::GP {

RangeLimitingStorage::~RangeLimitingStorage()
{
    if (ownsInner_) delete inner_;
}

bool RangeLimitingStorage::open(uint64_t start, uint64_t length, IStorage* inner, bool ownsInner)
{
    // The qualified calls run this class's close() even when a derived class overrides it. An
    // inner storage owned from an earlier open is deleted here.
    RangeLimitingStorage::close();
    if (inner == nullptr) return false;
    inner_ = inner;
    ownsInner_ = ownsInner;
    start_ = start;
    length_ = length;
    // Ownership is stored before this check so that the close() below deletes an owned inner
    // storage on failure.
    if (innerPositionInWindow() < 0) {
        RangeLimitingStorage::close();
        return false;
    }
    mode_ = inner->mode();
    state_ = kStateGood;
    return true;
}

void RangeLimitingStorage::close()
{
    if (ownsInner_) delete inner_;
    inner_ = nullptr;
    ownsInner_ = false;
    start_ = 0;
    length_ = 0;
    mode_ = kModeNone;
    state_ = kStateClosed;
}

int64_t RangeLimitingStorage::innerPositionInWindow() const
{
    if (inner_ == nullptr) return -1;
    const int64_t position = inner_->tellImpl();
    if (position < 0) return -1;
    const uint64_t p = static_cast<uint64_t>(position);
    if (p < start_) return -1;
    // A position exactly at the window's end still counts as inside; subtracting start_ first
    // avoids an overflow in start_ + length_.
    if (length_ != 0 && p - start_ > length_) return -1;
    return position;
}

uint64_t RangeLimitingStorage::read(void* destination, uint64_t length)
{
    if (!isUsable() || inner_ == nullptr) return 0;
    uint64_t wanted = length;
    bool atWindowEnd = false;
    if (length_ != 0) {
        const int64_t position = innerPositionInWindow();
        if (position < 0) {
            state_ = kStateError;
            return 0;
        }
        const uint64_t left = start_ + length_ - static_cast<uint64_t>(position);
        wanted = std::min(length, left);
        atWindowEnd = wanted == left;
    }
    const uint64_t got = wanted == 0 ? 0 : inner_->read(destination, wanted);
    // With 10 bytes left in the window, asking for 20 delivers 10 and sets the error state, while
    // asking for exactly 10 succeeds and sets the end state.
    if (got < length) {
        state_ = kStateError;
    } else if (atWindowEnd) {
        state_ = kStateEnd;
    } else {
        // The closed state is kept for the window itself, so a closed inner storage shows as an
        // error.
        state_ = inner_->state() == kStateClosed ? kStateError : inner_->state();
    }
    return got;
}

uint64_t RangeLimitingStorage::write(const void* source, uint64_t length)
{
    if (!isUsable() || inner_ == nullptr) return 0;
    const int64_t position = innerPositionInWindow();
    if (position < 0) {
        state_ = kStateError;
        return 0;
    }
    uint64_t allowed = length;
    if (length_ != 0) {
        // A window never writes past its end: the bytes after it belong to someone else
        // (the next item of a container, for one).
        allowed = std::min(length, start_ + length_ - static_cast<uint64_t>(position));
    }
    const uint64_t written = allowed == 0 ? 0 : inner_->write(source, allowed);
    if (written < length) {
        state_ = kStateError;
    } else {
        state_ = inner_->state() == kStateClosed ? kStateError : inner_->state();
    }
    return written;
}

int64_t RangeLimitingStorage::tellImpl()
{
    const int64_t position = innerPositionInWindow();
    return position < 0 ? -1 : position - static_cast<int64_t>(start_);
}

int64_t RangeLimitingStorage::remaining()
{
    const int64_t position = innerPositionInWindow();
    if (position < 0) return -1;
    const int64_t innerLeft = inner_->remaining();
    if (length_ == 0) return innerLeft;
    const int64_t windowLeft = static_cast<int64_t>(start_ + length_) - position;
    // When the inner storage cannot tell what is left, the window alone sets the answer.
    return innerLeft < 0 ? windowLeft : std::min(innerLeft, windowLeft);
}

void RangeLimitingStorage::seekImpl(int64_t offset, int32_t origin)
{
    if (inner_ == nullptr || state_ == kStateClosed) return;
    // Only a relative seek is held back by isUsable(); one from the start or the end can replace
    // an error state with a good one.
    if (origin == kSeekCurrent && !isUsable()) return;
    if (offset < 0 && origin != kSeekCurrent) {
        state_ = kStateError;
        return;
    }
    const int64_t start = static_cast<int64_t>(start_);
    switch (origin) {
    case kSeekBegin: {
        int64_t target;
        if (__builtin_add_overflow(start, offset, &target)) {
            state_ = kStateError;
            return;
        }
        inner_->seekImpl(target, kSeekBegin);
        break;
    }
    case kSeekCurrent: inner_->seekImpl(offset, kSeekCurrent); break;
    case kSeekEnd: {
        // The offset counts backwards from the window's end.
        int64_t end = -1;
        if (length_ != 0) {
            end = start + static_cast<int64_t>(length_);
        } else {
            const int64_t position = inner_->tellImpl();
            const int64_t left = inner_->remaining();
            if (position >= 0 && left >= 0) end = position + left;
        }
        if (end < 0) {
            // The inner storage cannot tell where it ends: leave it to its own end seek.
            inner_->seekImpl(offset, kSeekEnd);
            break;
        }
        // For a window of 50 bytes starting at 100, offset 10 goes to inner position 140, while
        // offset 60 would land before the start and is refused without moving.
        if (offset > end - start) {
            state_ = kStateError;
            return;
        }
        inner_->seekImpl(end - offset, kSeekBegin);
        break;
    }
    default: break;
    }

    const int32_t innerState = inner_->state();
    if (innerState != kStateGood) {
        state_ = innerState;
        return;
    }
    const int64_t position = inner_->tellImpl();
    // The inner storage has already moved by now, so landing outside the window leaves it there
    // and marks the error.
    if (position < start || (length_ != 0 && static_cast<uint64_t>(position - start) > length_)) {
        state_ = kStateError;
    } else if (length_ != 0 && static_cast<uint64_t>(position - start) == length_) {
        state_ = kStateEnd;
    } else {
        state_ = kStateGood;
    }
}

} // namespace OV::GP
