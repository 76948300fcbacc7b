#include "engine/patch/SampleLevelCurve.h"

#include "engine/patch/BSample.h"
#include "engine/patch/SampleFilterPass.h"
#include "engine/units/BFilterBase.h"
#include "engine/units/BUnitCreation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sample_level_curve {

constexpr int32_t kBlock = SampleFilterPass::kFrames;
constexpr int64_t kStoredBlock = 512;

SampleLevelCurve& Shared()
{
    // Never destroyed: samples may still go during the process's static clean-up.
    static auto* curve = new SampleLevelCurve;
    return *curve;
}

// The channels' mean of `frames` frames from `at` on into `mono`; frames whose
// block cannot be read count 0.
void ReadMono(BSample& sample, int64_t at, int32_t frames, float* mono, std::vector<float>& rows)
{
    const int32_t channels = sample.info.channelCount;
    std::fill(rows.begin(), rows.end(), 0.0f);
    float* out[SampleFilterPass::kChannels];
    // Read a stored block at a time: a failed read leaves the rest of its
    // piece at 0, which is then the unreadable block alone.
    for (int32_t done = 0; done < frames;) {
        const int64_t frame = at + done;
        const auto n = int32_t(std::min<int64_t>(kStoredBlock - frame % kStoredBlock, frames - done));
        for (int32_t c = 0; c < channels; ++c)
            out[c] = rows.data() + size_t(c) * size_t(kBlock) + size_t(done);
        sample.ReadFrames(frame, frame + n, 0, channels, out);
        done += n;
    }
    for (int32_t j = 0; j < frames; ++j) {
        float sum = 0.0f;
        for (int32_t c = 0; c < channels; ++c)
            sum += rows[size_t(c) * size_t(kBlock) + size_t(j)];
        // A float file's NaN or infinity would stay in the running sum for good.
        mono[j] = std::isfinite(sum) ? sum / float(channels) : 0.0f;
    }
}

} // namespace sample_level_curve

const SampleLevelCurve& SampleLevelCurve::Get()
{
    return sample_level_curve::Shared();
}

void SampleLevelCurve::Forget(const BSample* sample)
{
    const BSample* expected = sample;
    sample_level_curve::Shared().sample_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void SampleLevelCurve::Compute(BSample& sample, int32_t window, float cutoffHz)
{
    SampleLevelCurve& shared = sample_level_curve::Shared();
    if (shared.GetSample() == &sample && shared.window_ == window && shared.cutoff_ == cutoffHz)
        return;
    shared.ComputeFor(sample, window, cutoffHz);
}

void SampleLevelCurve::ComputeFor(BSample& sample, int32_t window, float cutoffHz)
{
    using namespace sample_level_curve;
    const int64_t frames = std::max<int64_t>(sample.info.frameCount, 0);
    // The old curve's memory goes before the new one is taken.
    std::vector<float>().swap(curve_);
    curve_.assign(size_t(frames), 0.0f);
    window_ = window;
    cutoff_ = cutoffHz;
    sample_.store(&sample, std::memory_order_release);
    const int32_t channels = sample.info.channelCount;
    if (window < 1 || frames <= window || channels < 1 || channels > SampleFilterPass::kChannels)
        return;

    std::unique_ptr<BFilterBase> highPass;
    std::unique_ptr<SampleFilterPass> pass;
    if (cutoffHz > 0.0f) {
        float rate = sample.info.sampleRate > 0 ? float(sample.info.sampleRate) : sample.sampleRate;
        if (!(rate > 0.0f))
            rate = 44100.0f;
        highPass = UnitCreation().makeHighPass(rate, cutoffHz);
        pass = std::make_unique<SampleFilterPass>();
    }

    std::vector<double> ring(size_t(window), 0.0);
    size_t position = 0;
    double sum = 0.0;
    std::vector<float> rows(size_t(channels) * size_t(kBlock));
    std::vector<float> mono(static_cast<size_t>(kBlock));
    const int64_t end = frames - window;
    for (int64_t at = 0; at < end; at += kBlock) {
        const auto n = int32_t(std::min<int64_t>(kBlock, end - at));
        ReadMono(sample, at, n, mono.data(), rows);
        if (highPass != nullptr) {
            std::copy_n(mono.data(), n, pass->Row(0));
            pass->Run(*highPass, 1, n);
            std::copy_n(pass->Row(0), n, mono.data());
        }
        for (int32_t j = 0; j < n; ++j) {
            const double square = double(mono[size_t(j)]) * double(mono[size_t(j)]);
            // The window holds the last W squares: the oldest leaves as the newest comes.
            sum += square - ring[position];
            ring[position] = square;
            position = position + 1 == ring.size() ? 0 : position + 1;
            curve_[size_t(at + j)] = sum >= 0.0 ? float(std::sqrt(sum / double(window))) : 0.0f;
        }
    }
}
