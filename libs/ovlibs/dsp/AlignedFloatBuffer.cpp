/*
 * Storage is requested and freed with the same alignment, and a new array is zeroed before it
 * replaces the old one.
 */
#include "dsp/AlignedFloatBuffer.h"

#include <algorithm>
#include <new>

namespace OV::DSP {

namespace {

constexpr std::align_val_t kFloatBufferAlignment{64};

} // namespace

void AlignedFloatBuffer::AlignedFree::operator()(float* p) const
{
    ::operator delete[](p, kFloatBufferAlignment);
}

void AlignedFloatBuffer::allocate(int32_t length)
{
    // A length of 0 or less still gets one float, so data() is non-null while size() is 0.
    const auto count = static_cast<std::size_t>(std::max(length, 1));
    std::unique_ptr<float[], AlignedFree> fresh(
        static_cast<float*>(::operator new[](count * sizeof(float), kFloatBufferAlignment)));
    std::fill_n(fresh.get(), count, 0.0f);
    data_ = std::move(fresh);
    length_ = std::max(length, 0);
}

void AlignedFloatBuffer::release()
{
    data_.reset();
    length_ = 0;
}

void AlignedFloatBuffer::clear()
{
    if (data_)
        std::fill_n(data_.get(), length_, 0.0f);
}

} // namespace OV::DSP
