#include "dsp/WavetableMipBuilder.h"

#include "platform/FftwLock.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace OV::DSP {
namespace {

using wavetable::kFrameSamples;
using wavetable::kGuardSamples;
using wavetable::kMipLevels;

// Inverse transforms of 4096 down to 8 points, one per pair of level sizes.
constexpr int32_t kInverseSizes = 10;
constexpr int32_t kLargestLevel = 4096;
constexpr float kMipScale = 1.0f / 4096.0f;

struct FftwFree {
    void operator()(float* p) const { fftwf_free(p); }
};
using FftwFloats = std::unique_ptr<float[], FftwFree>;

FftwFloats allocateFloats(int32_t count)
{
    auto* p = static_cast<float*>(fftwf_malloc(sizeof(float) * size_t(count)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::fill(p, p + count, 0.0f);
    return FftwFloats(p);
}

// The plans live for the process, made once under the planner lock; every
// build executes them on arrays of its own (fftwf_malloc'd, so aligned as the
// planning arrays were), which FFTW allows from any thread.
class MipTransforms {
public:
    MipTransforms()
    {
        const std::lock_guard lock(platform::fftwPlannerMutex());
        FftwFloats in = allocateFloats(kLargestLevel);
        FftwFloats out = allocateFloats(kLargestLevel);
        forward_ = fftwf_plan_r2r_1d(kFrameSamples, in.get(), out.get(), FFTW_R2HC, FFTW_ESTIMATE);
        for (int32_t j = 0; j < kInverseSizes; ++j)
            inverse_[size_t(j)] =
                fftwf_plan_r2r_1d(kLargestLevel >> j, in.get(), out.get(), FFTW_HC2R, FFTW_ESTIMATE);
    }
    ~MipTransforms()
    {
        const std::lock_guard lock(platform::fftwPlannerMutex());
        fftwf_destroy_plan(forward_);
        for (fftwf_plan plan : inverse_)
            fftwf_destroy_plan(plan);
    }
    MipTransforms(const MipTransforms&) = delete;
    MipTransforms& operator=(const MipTransforms&) = delete;

    void forward(float* in, float* out) const { fftwf_execute_r2r(forward_, in, out); }
    void inverse(int32_t j, float* in, float* out) const { fftwf_execute_r2r(inverse_[size_t(j)], in, out); }

private:
    fftwf_plan forward_ = nullptr;
    std::array<fftwf_plan, kInverseSizes> inverse_{};
};

const MipTransforms& mipTransforms()
{
    static const MipTransforms transforms;
    return transforms;
}

// The arrays of one build.
struct MipBuffers {
    FftwFloats frame = allocateFloats(kFrameSamples);
    FftwFloats spectrum = allocateFloats(kFrameSamples);
    FftwFloats levelIn = allocateFloats(kLargestLevel);
    FftwFloats levelOut = allocateFloats(kLargestLevel);
};

void writeGuardedLevel(float* level, const float* table, int32_t n)
{
    std::memcpy(level, table, sizeof(float) * size_t(n));
    // Cyclic guards: a table shorter than its guard repeats more than once.
    for (int32_t g = 0; g < kGuardSamples; ++g) {
        level[g - kGuardSamples] = table[((g + n - kGuardSamples) % n + n) % n];
        level[n + g] = table[g % n];
    }
}

// Level i keeps the DC and harmonics 1 .. h(i) - 1, both halves of each, out
// of a 2048-point halfcomplex spectrum: copied into the level's smaller
// halfcomplex layout and transformed back.
std::unique_ptr<WavetableMipSet> buildMipSet(const float* spectrum, const MipTransforms& transforms,
                                             MipBuffers& buffers, float scale)
{
    // Guards and tables cover every float of the set: no zeroing first.
    auto set = std::make_unique_for_overwrite<WavetableMipSet>();
    float* in = buffers.levelIn.get();
    float* out = buffers.levelOut.get();
    for (int32_t i = 0; i < kMipLevels; ++i) {
        const int32_t j = i / 3;
        const int32_t n = wavetable::LevelSize(i);
        const auto h = int32_t(wavetable::kWavetableHarmonicLimits[size_t(i)] * 0.5f);
        std::fill(in, in + n, 0.0f);
        for (int32_t v = 0; v < h; ++v)
            in[v] = spectrum[v];
        // The imaginary half of harmonic h stays out: it would sit at the
        // Nyquist frequency of the pitches this level serves.
        for (int32_t v = 0; v + 1 < h; ++v)
            in[n - 1 - v] = spectrum[kFrameSamples - 1 - v];
        transforms.inverse(j, in, out);
        for (int32_t k = 0; k < n; ++k)
            out[k] *= scale;
        writeGuardedLevel(set->Level(i), out, n);
    }
    return set;
}

} // namespace

int32_t wavetableFrameCount(int64_t sampleCount)
{
    if (sampleCount < 0)
        return 0;
    if (sampleCount < kFrameSamples)
        return 1;
    return int32_t(std::min<int64_t>(sampleCount / kFrameSamples, wavetable::kMaxFrames));
}

void buildWavetableMips(WavetableMips& result, const float* samples, int64_t sampleCount)
{
    WavetableMips made;
    if (samples != nullptr && sampleCount >= 0) {
        const MipTransforms& transforms = mipTransforms();
        MipBuffers buffers;
        const int32_t frames = wavetableFrameCount(sampleCount);
        made.frames.reserve(size_t(frames));
        made.quadratureFrames.reserve(size_t(frames));
        made.frameDc.reserve(size_t(frames));
        float* frame = buffers.frame.get();
        float* spectrum = buffers.spectrum.get();
        for (int32_t k = 0; k < frames; ++k) {
            const int64_t count = std::min<int64_t>(sampleCount, kFrameSamples);
            std::fill(frame, frame + kFrameSamples, 0.0f);
            std::copy(samples + int64_t(k) * kFrameSamples, samples + int64_t(k) * kFrameSamples + count, frame);
            transforms.forward(frame, spectrum);
            made.frameDc.push_back(spectrum[0] * (1.0f / 4096.0f));
            spectrum[kFrameSamples / 2] = 0.0f;
            made.frames.push_back(buildMipSet(spectrum, transforms, buffers, kMipScale));
            // The quadrature copy: (r, i) of every harmonic becomes (i, -r).
            spectrum[0] = 0.0f;
            for (int32_t h = 1; h < kFrameSamples / 2; ++h) {
                const float re = spectrum[h];
                spectrum[h] = spectrum[kFrameSamples - h];
                spectrum[kFrameSamples - h] = -re;
            }
            made.quadratureFrames.push_back(buildMipSet(spectrum, transforms, buffers, kMipScale));
        }
    }
    result = std::move(made);
}

} // namespace OV::DSP
