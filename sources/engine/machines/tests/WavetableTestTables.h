#pragma once
// Table sets filled level by level in the test, as the builder lays them
// out: each level one band-limited cycle framed by its cyclic guards, the
// quadrature set holding every partial a quarter cycle on.

#include "engine/machines/WavetableData.h"

#include <cmath>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <tuple>

namespace wavetable_test {

// One cycle's value at sample n of a level of `size` samples that keeps
// harmonics below `harmonics`.
using LevelShape = std::function<float(int32_t level, int32_t n, int32_t size, int32_t harmonics)>;

// Harmonics a level keeps: those below half its period limit, and below
// half its length.
inline int32_t KeptHarmonics(int32_t level)
{
    const auto limit = int32_t(wavetable::kWavetableHarmonicLimits[size_t(level)] * 0.5f);
    const int32_t size = wavetable::LevelSize(level);
    return limit < size / 2 ? limit : size / 2;
}

inline void FillSet(WavetableMipSet& set, const LevelShape& shape)
{
    for (int32_t level = 0; level < wavetable::kMipLevels; ++level) {
        const int32_t size = wavetable::LevelSize(level);
        float* first = set.Level(level);
        for (int32_t n = 0; n < size; ++n)
            first[n] = shape(level, n, size, KeptHarmonics(level));
        for (int32_t g = 1; g <= wavetable::kGuardSamples; ++g) {
            first[-g] = first[((-g) % size + size) % size];
            first[size - 1 + g] = first[(g - 1) % size];
        }
    }
}

// Frames whose plain and quadrature levels follow the shapes; `dc` per frame.
inline std::unique_ptr<WavetableMips> MakeMips(int32_t frames, const std::function<LevelShape(int32_t)>& plain,
                                               const std::function<LevelShape(int32_t)>& quadrature,
                                               float dc = 0.0f)
{
    auto mips = std::make_unique<WavetableMips>();
    for (int32_t f = 0; f < frames; ++f) {
        mips->frames.push_back(std::make_unique<WavetableMipSet>());
        mips->quadratureFrames.push_back(std::make_unique<WavetableMipSet>());
        FillSet(*mips->frames.back(), plain(f));
        FillSet(*mips->quadratureFrames.back(), quadrature(f));
        mips->frameDc.push_back(dc);
    }
    return mips;
}

// Sum of sin(2π k n / size) / k over the kept harmonics, scaled by `gain`
// (a saw); its quadrature is the sum of -cos(2π k n / size) / k.
inline LevelShape SawShape(float gain, bool quadrature = false)
{
    return [gain, quadrature](int32_t, int32_t n, int32_t size, int32_t harmonics) {
        // Every frame and every test asks for the same few levels: each is summed once.
        // A level is asked for sample by sample: the last one is kept at hand, for a
        // look-up in the map per sample was most of a table's filling.
        using Key = std::tuple<float, bool, int32_t, int32_t>;
        static std::map<Key, std::vector<float>> levels;
        static Key lastKey;
        static std::vector<float>* last = nullptr;
        const Key key{gain, quadrature, size, harmonics};
        if (last == nullptr || key != lastKey) {
            last = &levels[key];
            lastKey = key;
        }
        std::vector<float>& level = *last;
        if (level.empty()) {
            std::vector<double> sine(static_cast<size_t>(size));
            for (int32_t i = 0; i < size; ++i)
                sine[size_t(i)] = std::sin(2.0 * M_PI * double(i) / double(size));
            level.resize(size_t(size));
            for (int32_t at = 0; at < size; ++at) {
                double x = 0.0;
                for (int32_t k = 1; k < harmonics; ++k) {
                    const auto i = int32_t((int64_t(k) * at) % size);
                    x += (quadrature ? -sine[size_t((i + size / 4) % size)] : sine[size_t(i)]) / k;
                }
                level[size_t(at)] = float(gain * x);
            }
        }
        return level[size_t(n)];
    };
}

inline std::unique_ptr<WavetableMips> MakeSawMips(float gain = 0.5f, int32_t frames = 1)
{
    return MakeMips(
        frames, [gain](int32_t) { return SawShape(gain); }, [gain](int32_t) { return SawShape(gain, true); });
}

// Every level holds the read phase itself, n / size: what a "Lo-Fi" read
// gives is the warped phase, to within one sample of the level read.
inline std::unique_ptr<WavetableMips> MakePhaseRampMips(int32_t frames = 1)
{
    const auto ramp = [](int32_t) {
        return LevelShape([](int32_t, int32_t n, int32_t size, int32_t) { return float(n) / float(size); });
    };
    const auto zero = [](int32_t) { return LevelShape([](int32_t, int32_t, int32_t, int32_t) { return 0.0f; }); };
    return MakeMips(frames, ramp, zero);
}

} // namespace wavetable_test
