#include "tagging/HarmonicTemplate.h"

#include "tagging/VectorOps.h"

#include <array>

namespace ov::tagging {

namespace {

ov::dsp::aligned_vector makeHarmonicTemplate()
{
    // Harmonics 1 to 10, rounded to whole semitones above the fundamental.
    constexpr std::array<size_t, 10> kOffsets = {0, 12, 19, 24, 28, 31, 34, 36, 38, 40};
    ov::dsp::aligned_vector weights(kTemplateBands, 0.0f);
    for (size_t i = 0; i < kOffsets.size(); ++i) {
        const float a = 1.0f - 0.1f * float(i);
        const size_t at = kOffsets[i] + kTemplateRoot;
        // A weaker harmonic's neighbour overwrites a stronger one's.
        weights[at] = a;
        weights[at - 1] = a * 0.5f;
        weights[at + 1] = a * 0.5f;
    }
    const float mean = ov::dsp::vec::mean(weights.data(), weights.size());
    ov::dsp::vec::sub_scalar(weights.data(), mean, weights.data(), weights.size());
    return weights;
}

} // namespace

const ov::dsp::aligned_vector& harmonicTemplate()
{
    static const ov::dsp::aligned_vector weights = makeHarmonicTemplate();
    return weights;
}

} // namespace ov::tagging
