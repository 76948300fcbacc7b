/*
 * Fills the table from a single generator in draw order, so an entry depends only on its position.
 */
#include "dsp/NoiseTable.h"

#include "dsp/Taus88.h"

namespace OV::DSP {
namespace {

std::vector<float> builtNoise()
{
    std::vector<float> values;
    values.reserve(NoiseTable::kSize);
    Taus88 generator(NoiseTable::kSeed, NoiseTable::kSeed, NoiseTable::kSeed);
    while (values.size() < NoiseTable::kSize)
        values.push_back(generator.nextUnit());
    return values;
}

} // namespace

const std::vector<float>& NoiseTable::values()
{
    // Initialisation of a local static runs once, even when several threads make the first call.
    static const std::vector<float> noise = builtNoise();
    return noise;
}

} // namespace OV::DSP
