#include "gp/MemoryMappedStorage.h"

#include "platform/MappedFile.h"


namespace OV::GP {

MemoryMappedStorage::MemoryMappedStorage() = default;

MemoryMappedStorage::~MemoryMappedStorage()
{
    close();
}

bool MemoryMappedStorage::open(const std::string& path, bool writable)
{
    close();
    auto file = std::make_unique<platform::MappedFile>();
    if (!file->open(path, writable)) {
        state_ = kStateError;
        return false;
    }
    base_ = file->viewBase();
    viewOffset_ = file->viewOffset();
    size_ = file->size();
    writable_ = writable;
    position_ = 0;
    open_ = true;
    file_ = std::move(file);
    mode_ = writable ? kModeUpdate : kModeRead;
    state_ = kStateGood;
    return true;
}

bool MemoryMappedStorage::flush()
{
    return file_ != nullptr && file_->flush();
}

void MemoryMappedStorage::close()
{
    if (file_ != nullptr) {
        file_->flush();
        file_->close();
        file_.reset();
    }
    base_ = nullptr;
    position_ = 0;
    open_ = false;
    size_ = 0;
    viewOffset_ = 0;
    writable_ = false;
    damaged_ = false;
    mode_ = kModeNone;
    state_ = kStateClosed;
}

uint64_t MemoryMappedStorage::read(void* destination, uint64_t length)
{
    if (base_ == nullptr || damaged_) {
        state_ = kStateError;
        return 0;
    }
    const uint64_t available = size_ - position_;
    const uint64_t copied = length > available ? available : length;
    if (copied != 0 &&
        !platform::copyMappedBytes(destination, base_ + viewOffset_ + position_, static_cast<size_t>(copied))) {
        damaged_ = true;
        state_ = kStateError;
        return 0;
    }
    position_ += copied;
    if (length > available)
        state_ = kStateError;
    else if (position_ == size_)
        state_ = kStateEnd;
    return copied;
}

uint64_t MemoryMappedStorage::write(const void* source, uint64_t length)
{
    if (base_ == nullptr || !writable_ || damaged_) {
        state_ = kStateError;
        return 0;
    }
    const uint64_t available = size_ - position_;
    // A mapping never grows: what fits is written, a longer write still counts as failed.
    const uint64_t copied = length > available ? available : length;
    if (copied != 0 &&
        !platform::copyMappedBytes(base_ + viewOffset_ + position_, source, static_cast<size_t>(copied))) {
        damaged_ = true;
        state_ = kStateError;
        return 0;
    }
    position_ += copied;
    if (length > available) {
        state_ = kStateError;
        return 0;
    }
    if (position_ == size_) state_ = kStateEnd;
    return length;
}

int64_t MemoryMappedStorage::tellImpl()
{
    return base_ == nullptr ? -1 : static_cast<int64_t>(position_);
}

int64_t MemoryMappedStorage::remaining()
{
    if (!open_) return -1;
    return static_cast<int64_t>(size_ - position_);
}

void MemoryMappedStorage::seekImpl(int64_t offset, int32_t origin)
{
    if (base_ == nullptr) {
        state_ = kStateError;
        return;
    }
    uint64_t target;
    switch (origin) {
    case kSeekBegin: target = static_cast<uint64_t>(offset); break;
    case kSeekCurrent: target = position_ + static_cast<uint64_t>(offset); break;
    // Counts backwards from the end.
    case kSeekEnd: target = size_ - static_cast<uint64_t>(offset); break;
    default: return;
    }
    // Compared unsigned: a negative target wraps and fails; the size itself is no valid position.
    if (target >= size_) {
        state_ = kStateError;
        return;
    }
    position_ = target;
}

} // namespace OV::GP
