#include "formats/patch/Ts2StringPool.h"

#include <cstring>
#include <new>

void Ts2StringPool::Clear()
{
    blocks_.clear();
    block_ = nullptr;
    size_ = used_ = start_ = allocated_ = 0;
}

void Ts2StringPool::Reset()
{
    Clear();
    Grow(kBlockSize);
}

void Ts2StringPool::Begin()
{
    start_ = used_;
}

bool Ts2StringPool::Append(const char* text, size_t length)
{
    // One byte stays free for the terminator.
    if (block_ == nullptr || size_ - used_ < length + 1) {
        if (!Grow(length + 1))
            return false;
    }
    std::memcpy(block_ + used_, text, length);
    used_ += length;
    return true;
}

const char* Ts2StringPool::Finish()
{
    if (block_ == nullptr && !Grow(1))
        return "";
    block_[used_++] = '\0';
    const char* text = block_ + start_;
    start_ = used_;
    return text;
}

bool Ts2StringPool::Grow(size_t needed)
{
    const size_t open = used_ - start_;
    size_t size = size_ == 0 ? kBlockSize : size_;
    // A string that already fills a whole block makes every later block larger.
    if (block_ != nullptr && start_ == 0)
        size += kBlockSize;
    while (size < open + needed)
        size += kBlockSize;
    if (size > limit_ || allocated_ > limit_ - size)
        return false;
    std::unique_ptr<char[]> fresh(new (std::nothrow) char[size]);
    if (!fresh)
        return false;
    if (open > 0)
        std::memcpy(fresh.get(), block_ + start_, open);
    block_ = fresh.get();
    blocks_.push_back(std::move(fresh));
    allocated_ += size;
    size_ = size;
    start_ = 0;
    used_ = open;
    return true;
}
