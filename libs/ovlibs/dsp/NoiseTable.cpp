#include "dsp/NoiseTable.h"

namespace OV::DSP {
namespace {

struct Taus88 {
    uint32_t s1 = 1984u;
    uint32_t s2 = 1984u;
    uint32_t s3 = 1984u;

    uint32_t next()
    {
        uint32_t b = ((s1 << 13) ^ s1) >> 19;
        s1 = ((s1 & 0xFFFFFFFEu) << 12) ^ b;
        b = ((s2 << 2) ^ s2) >> 25;
        s2 = ((s2 & 0xFFFFFFF8u) << 4) ^ b;
        b = ((s3 << 3) ^ s3) >> 11;
        s3 = ((s3 & 0xFFFFFFF0u) << 17) ^ b;
        return s1 ^ s2 ^ s3;
    }
};

std::vector<float> builtNoise()
{
    std::vector<float> values;
    values.reserve(NoiseTable::kSize);
    Taus88 generator;
    while (values.size() < NoiseTable::kSize) {
        const float value = static_cast<float>(generator.next()) * 0x1p-32f;
        // A draw that rounds up to 1 is drawn again.
        if (value < 1.0f)
            values.push_back(value);
    }
    return values;
}

const std::vector<float> kNoise = builtNoise();

} // namespace

const std::vector<float>& NoiseTable::values()
{
    return kNoise;
}

} // namespace OV::DSP
