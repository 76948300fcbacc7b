#pragma once
// One delay line of the diffuser: a power-of-two ring of floats, 64-byte
// aligned, the line's nominal length beside it. The diffuser reads the
// line itself at offsets from the write position. Moving a line moves its
// storage; the moved-from line is left empty.

#include <cstdint>
#include <memory>

namespace OV::DSP {

class DiffuserDelayLine {
public:
    // A ring of the smallest power of two not below `nominalLength`, zeroed.
    explicit DiffuserDelayLine(uint32_t nominalLength);
    DiffuserDelayLine(DiffuserDelayLine&& other) noexcept;
    DiffuserDelayLine& operator=(DiffuserDelayLine&& other) noexcept;
    DiffuserDelayLine(const DiffuserDelayLine&) = delete;
    DiffuserDelayLine& operator=(const DiffuserDelayLine&) = delete;
    ~DiffuserDelayLine();

    DiffuserDelayLine& push(float x)
    {
        samples_[writeIndex_] = x;
        writeIndex_ = (writeIndex_ + 1) & mask_;
        return *this;
    }
    // The sample at `offset` from the write position: -1 is the newest.
    float read(int32_t offset) const { return samples_[(writeIndex_ + uint32_t(offset)) & mask_]; }
    // Nominal-length zeros through push: what lies beyond that span stays.
    void clear();

    uint32_t writeIndex() const { return writeIndex_; }
    uint32_t length() const { return mask_ + 1; }
    uint32_t nominalLength() const { return nominalLength_; }

private:
    uint32_t writeIndex_ = 0;
    float* samples_ = nullptr;
    uint32_t nominalLength_ = 0;
    uint32_t mask_ = 0;
};

} // namespace OV::DSP
