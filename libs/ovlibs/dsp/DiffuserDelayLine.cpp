/*
 * Owns the ring's storage: the constructor allocates it, a move passes the pointer on, and the
 * destructor and move assignment free it unless it is the static sample that emptied lines share.
 */
#include "dsp/DiffuserDelayLine.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace OV::DSP {

namespace {

// An empty line still holds one sample, so a push never writes through null.
float gEmptyDiffuserSample = 0.0f;

} // namespace

DiffuserDelayLine::DiffuserDelayLine(uint32_t nominalLength) : nominalLength_(nominalLength)
{
    // A nominal length of 5 gives 8 samples, whose 32 bytes round up to 64, since aligned_alloc
    // expects a size that is a multiple of the alignment.
    const uint32_t length = std::bit_ceil(nominalLength > 0 ? nominalLength : 1u);
    const size_t bytes = ((size_t(length) * sizeof(float) + 63) / 64) * 64;
    samples_ = static_cast<float*>(std::aligned_alloc(64, bytes));
    if (samples_ == nullptr)
        throw std::bad_alloc();
    std::memset(samples_, 0, bytes);
    mask_ = length - 1;
}

DiffuserDelayLine::DiffuserDelayLine(DiffuserDelayLine&& other) noexcept
    : writeIndex_(other.writeIndex_), samples_(std::exchange(other.samples_, &gEmptyDiffuserSample)),
      nominalLength_(other.nominalLength_), mask_(std::exchange(other.mask_, 0u))
{
    // With the mask at 0 as well, push on the emptied line keeps writing element 0.
    other.writeIndex_ = 0;
}

DiffuserDelayLine& DiffuserDelayLine::operator=(DiffuserDelayLine&& other) noexcept
{
    if (this != &other) {
        if (samples_ != &gEmptyDiffuserSample)
            std::free(samples_);
        writeIndex_ = std::exchange(other.writeIndex_, 0u);
        samples_ = std::exchange(other.samples_, &gEmptyDiffuserSample);
        nominalLength_ = other.nominalLength_;
        mask_ = std::exchange(other.mask_, 0u);
    }
    return *this;
}

DiffuserDelayLine::~DiffuserDelayLine()
{
    if (samples_ != &gEmptyDiffuserSample)
        std::free(samples_);
}

void DiffuserDelayLine::clear()
{
    for (uint32_t i = 0; i < nominalLength_; ++i)
        push(0.0f);
}

} // namespace OV::DSP
