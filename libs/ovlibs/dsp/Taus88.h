#pragma once
// L'Ecuyer's three-component combined Tausworthe generator (taus88), the
// source of the shifters' random values. The seeds are the caller's, so a
// test can replay any sequence; a component seed below its minimum is raised
// to it as the usual seeding rule does.

#include <cstdint>

namespace OV::DSP {

class Taus88 {
public:
    Taus88(uint32_t seed1, uint32_t seed2, uint32_t seed3)
        : s1_(seed1 < 2u ? seed1 + 2u : seed1), s2_(seed2 < 8u ? seed2 + 8u : seed2),
          s3_(seed3 < 16u ? seed3 + 16u : seed3)
    {
    }

    uint32_t next()
    {
        s1_ = ((s1_ & 0xFFFFFFFEu) << 12) ^ (((s1_ << 13) ^ s1_) >> 19);
        s2_ = ((s2_ & 0xFFFFFFF8u) << 4) ^ (((s2_ << 2) ^ s2_) >> 25);
        s3_ = ((s3_ & 0xFFFFFFF0u) << 17) ^ (((s3_ << 3) ^ s3_) >> 11);
        return s1_ ^ s2_ ^ s3_;
    }

    // Uniform in [0, 1): raw / 2^32 in single precision, drawn again when
    // that rounds up to 1.
    float nextUnit()
    {
        for (;;) {
            const float value = static_cast<float>(next()) / 4294967296.0f;
            if (value < 1.0f)
                return value;
        }
    }

private:
    uint32_t s1_;
    uint32_t s2_;
    uint32_t s3_;
};

} // namespace OV::DSP
