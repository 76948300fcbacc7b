/*
 * Reads and writes bytes through one position in a single buffer that is either allocated here or
 * lent by the caller. Each open function resets everything first, so a failed open leaves the
 * storage closed and the former buffer gone. position_ stays at or below capacity_; a write or
 * reserve that needs more room goes through grow, which may move the buffer. The state follows the
 * position: reaching the capacity gives the end state, a short transfer the error state, and a
 * successful seek replaces either.
 */
#include "gp/MemoryStorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace OV::GP {

namespace {

// No buffer grows beyond this: a larger request is a corrupt count, not data.
constexpr uint64_t kMaxCapacity = uint64_t{1} << 40;

// Zero and oversized requests both give null, so callers that accept an empty buffer test for zero
// first. The bytes come from malloc uncleared and must be released with free.
uint8_t* allocateBuffer(uint64_t size)
{
    if (size == 0 || size > kMaxCapacity) return nullptr;
    return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
}

} // namespace

MemoryStorage::~MemoryStorage()
{
    close();
}

void MemoryStorage::reset()
{
    if (owned_) std::free(data_);
    owned_ = false;
    fixed_ = false;
    readOnly_ = false;
    data_ = nullptr;
    capacity_ = 0;
    growthStep_ = 0;
    growthFactor_ = 0.0f;
    position_ = 0;
    mode_ = kModeNone;
    state_ = kStateClosed;
}

bool MemoryStorage::open(int32_t mode, uint64_t initialCapacity, float growthFactor)
{
    reset();
    uint8_t* buffer = nullptr;
    if (initialCapacity != 0) {
        buffer = allocateBuffer(initialCapacity);
        if (buffer == nullptr) return false;
    }
    owned_ = true;
    data_ = buffer;
    capacity_ = static_cast<int64_t>(initialCapacity);
    growthFactor_ = growthFactor;
    mode_ = mode;
    state_ = kStateGood;
    return true;
}

bool MemoryStorage::openBuffer(int32_t mode, void* data, uint64_t size)
{
    reset();
    if (data == nullptr && size != 0) return false;
    data_ = static_cast<uint8_t*>(data);
    capacity_ = static_cast<int64_t>(size);
    mode_ = mode;
    state_ = kStateGood;
    return true;
}

bool MemoryStorage::openConstBuffer(const void* data, uint64_t size)
{
    // The bytes are never written: writes are refused before they reach the buffer.
    if (!openBuffer(kModeRead, const_cast<void*>(data), size)) return false;
    // Set after openBuffer, whose reset would clear it.
    readOnly_ = true;
    return true;
}

bool MemoryStorage::openWithStep(int32_t mode, uint64_t initialCapacity, uint64_t growthStep)
{
    reset();
    // With both arguments 0 the storage opens empty and cannot grow, since reset has left the
    // factor at 0 too.
    const uint64_t capacity = initialCapacity != 0 ? initialCapacity : growthStep;
    uint8_t* buffer = nullptr;
    if (capacity != 0) {
        buffer = allocateBuffer(capacity);
        if (buffer == nullptr) return false;
    }
    owned_ = true;
    data_ = buffer;
    capacity_ = static_cast<int64_t>(capacity);
    growthStep_ = growthStep;
    mode_ = mode;
    state_ = kStateGood;
    return true;
}

void MemoryStorage::close()
{
    reset();
}

bool MemoryStorage::grow(uint64_t required)
{
    if (!owned_ || fixed_ || readOnly_) return false;
    if (required > kMaxCapacity) return false;
    const uint64_t capacity = static_cast<uint64_t>(capacity_);
    uint64_t target = capacity;
    if (growthStep_ != 0) {
        // Rounds up to whole steps: with step 64, 100 required bytes give 2 steps, 128 bytes. If
        // that would pass the limit, the exact size is taken.
        const uint64_t steps = required / growthStep_ + (required % growthStep_ != 0 ? 1 : 0);
        target = steps > kMaxCapacity / growthStep_ ? required : steps * growthStep_;
    } else if (growthFactor_ > 0.0f) {
        // Capacity 100 with factor 1.5 and 600 bytes required goes 100, 250, 625.
        while (target < required) {
            const double add = static_cast<double>(target) * static_cast<double>(growthFactor_);
            // A step that adds nothing (capacity 0, or capacity x factor below one
            // byte) would never get there.
            if (add < 1.0) {
                target = required;
                break;
            }
            // The required size was checked against the limit above, so stopping at the limit is
            // enough.
            if (add >= static_cast<double>(kMaxCapacity - target)) {
                target = kMaxCapacity;
                break;
            }
            target += static_cast<uint64_t>(add);
        }
    } else {
        return false;
    }
    target = std::max(target, required);

    uint8_t* buffer = allocateBuffer(target);
    if (buffer == nullptr && target > required) {
        // The geometric step may be out of reach where the size actually needed is not.
        target = required;
        buffer = allocateBuffer(target);
    }
    // Nothing has changed yet, so after a failure the old buffer can still take whatever fits.
    if (buffer == nullptr) return false;
    // Everything after the position is about to be overwritten.
    if (position_ != 0) std::memcpy(buffer, data_, static_cast<size_t>(position_));
    // Pointers taken from data() before this are invalid from here on.
    std::free(data_);
    data_ = buffer;
    capacity_ = static_cast<int64_t>(target);
    state_ = kStateGood;
    return true;
}

uint64_t MemoryStorage::read(void* destination, uint64_t length)
{
    if (!isUsable()) return 0;
    const uint64_t available = static_cast<uint64_t>(capacity_) - position_;
    // Asking for 5 bytes at position 8 of 10 copies 2, moves to 10 and leaves the error state
    // rather than the end state.
    if (length > available) {
        state_ = kStateError;
        length = available;
    }
    if (length != 0) std::memcpy(destination, data_ + position_, static_cast<size_t>(length));
    position_ += length;
    if (position_ == static_cast<uint64_t>(capacity_) && state_ != kStateError) state_ = kStateEnd;
    return length;
}

uint64_t MemoryStorage::write(const void* source, uint64_t length)
{
    if (!isUsable()) return 0;
    if (readOnly_) {
        state_ = kStateError;
        return 0;
    }
    uint64_t available = static_cast<uint64_t>(capacity_) - position_;
    if (length > available) {
        // Tested before adding, since a wrapped sum would look small to grow and the copy would
        // then run past the buffer.
        const bool overflows = length > UINT64_MAX - position_;
        if (overflows || !grow(position_ + length)) {
            state_ = kStateError;
            // The part that still fits is written, and the short count tells the caller.
            length = available;
        }
    }
    if (length != 0) std::memcpy(data_ + position_, source, static_cast<size_t>(length));
    position_ += length;
    if (position_ == static_cast<uint64_t>(capacity_) && state_ != kStateError) state_ = kStateEnd;
    return length;
}

void* MemoryStorage::reserve(uint64_t n)
{
    if (!isUsable() || readOnly_) return nullptr;
    const uint64_t available = static_cast<uint64_t>(capacity_) - position_;
    if (n > available) {
        const bool overflows = n > UINT64_MAX - position_;
        if (overflows || !grow(position_ + n)) {
            state_ = kStateError;
            return nullptr;
        }
    }
    // Fixing the buffer stops a later write from moving it while the caller fills the returned
    // room. The position stays where it was.
    fixed_ = true;
    return data_ + position_;
}

int64_t MemoryStorage::tellImpl()
{
    return state_ == kStateClosed ? -1 : static_cast<int64_t>(position_);
}

int64_t MemoryStorage::remaining()
{
    return state_ == kStateClosed ? -1 : capacity_ - static_cast<int64_t>(position_);
}

void MemoryStorage::seekImpl(int64_t offset, int32_t origin)
{
    if (state_ == kStateClosed) return;
    // Seeks from the beginning or the end also work after an error and clear it; a relative seek
    // needs a usable state.
    if (origin == kSeekCurrent && !isUsable()) return;
    const int64_t current = static_cast<int64_t>(position_);
    int64_t target = current;
    bool overflow = false;
    switch (origin) {
    case kSeekBegin: target = offset; break;
    case kSeekCurrent: overflow = __builtin_add_overflow(current, offset, &target); break;
    case kSeekEnd: overflow = __builtin_add_overflow(capacity_, offset, &target); break;
    default: break;
    }
    if (overflow || target < 0 || target > capacity_) {
        state_ = kStateError;
        return;
    }
    position_ = static_cast<uint64_t>(target);
    state_ = target == capacity_ ? kStateEnd : kStateGood;
}

} // namespace OV::GP
