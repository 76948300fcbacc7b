#include "formats/files/BFileMem.h"

#include <algorithm>
#include <cstring>

void BMemoryFileBytes::Free()
{
    current_ = nullptr;
    dataSize_ = 0;
    if (buffer_.IsAllocated()) buffer_.Free();
}

int32_t BMemoryFileBytes::Open(const void* source, uint32_t length, bool write)
{
    Free();
    writeMode_ = write;
    if (write) {
        const int32_t result = buffer_.Allocate(kInitialWriteSize);
        if (result != kMemOK) return result;
        dataSize_ = 0;
    } else {
        if (length > 0 && source == nullptr) return kFileNotPlain;
        // A block of at least one byte, so that an empty file is still open.
        const int32_t result = buffer_.Allocate(std::max<uint32_t>(length, 1));
        if (result != kMemOK) return result;
        if (length > 0) std::memcpy(buffer_.GetData(), source, length);
        dataSize_ = length;
    }
    current_ = GetData();
    return kFileOK;
}

uint64_t BMemoryFileBytes::Tell() const
{
    return IsOpen() ? static_cast<uint64_t>(current_ - GetData()) : BFileBase::kInvalidPosition;
}

int32_t BMemoryFileBytes::Seek(int64_t distance, uint8_t origin)
{
    if (!IsOpen()) return kFileSeekFailed;
    int64_t base;
    switch (origin) {
    case kFileSeekBegin: base = 0; break;
    case kFileSeekCurrent: base = static_cast<int64_t>(Tell()); break;
    case kFileSeekEnd: base = dataSize_; break;
    default: return kFileSeekFailed;
    }
    // Clamp without overflow: distance may be anything a caller computed.
    int64_t target;
    bool clamped = false;
    if (distance < -base) {
        target = 0;
        clamped = true;
    } else if (distance > static_cast<int64_t>(dataSize_) - base) {
        target = dataSize_;
        clamped = true;
    } else {
        target = base + distance;
    }
    current_ = GetData() + target;
    return clamped ? kFileSeekFailed : kFileOK;
}

bool BMemoryFileBytes::IsEOF() const
{
    if (!IsOpen()) return true;
    return current_ >= GetData() + dataSize_;
}

uint64_t BMemoryFileBytes::Read(void* destination, uint64_t count)
{
    if (!IsOpen() || destination == nullptr) return 0;
    const uint64_t available = dataSize_ - Tell();
    const uint64_t n = std::min(count, available);
    if (n > 0) std::memcpy(destination, current_, static_cast<size_t>(n));
    current_ += n;
    return n;
}

uint64_t BMemoryFileBytes::Write(const void* source, uint64_t count)
{
    if (!IsOpen() || !writeMode_ || count == 0 || source == nullptr || !IsEOF()) return 0;
    const uint64_t position = Tell();
    const uint64_t needed = position + count;
    if (needed > UINT32_MAX) return 0;
    uint64_t size = buffer_.GetSize();
    if (size < needed) {
        while (size < needed)
            size *= 2;
        size = std::min<uint64_t>(size, UINT32_MAX);
        if (buffer_.Reallocate(static_cast<uint32_t>(size), false) != kMemOK) {
            // The old block stays; so does the position.
            current_ = GetData() + position;
            return 0;
        }
        current_ = GetData() + position;
    }
    std::memcpy(current_, source, static_cast<size_t>(count));
    current_ += count;
    dataSize_ += static_cast<uint32_t>(count);
    return count;
}

BFileMem::~BFileMem()
{
    BFileMem::Close();
    bytes_.Free();
}

int32_t BFileMem::Open(const BPath&, bool, bool, uint32_t, uint64_t* outSize, uint64_t* outSize2)
{
    if (outSize != nullptr) *outSize = 0;
    if (outSize2 != nullptr) *outSize2 = 0;
    return kFileNotSupported;
}

int32_t BFileMem::Close()
{
    if (!bytes_.IsOpen()) return kFileSystemFailure;
    bytes_.Close();
    return kFileOK;
}

int32_t BFileMem::OpenMemory(const void* source, uint32_t length, bool write)
{
    return bytes_.Open(source, length, write);
}
