#pragma once
// The level of a sample over time as the transient slicer reads it: per frame
// the RMS of the last W frames of the channels' mean, optionally high-passed
// first. One shared curve, kept while the same sample, window and cutoff are
// asked for again. UI thread only.

#include <atomic>
#include <cstdint>
#include <vector>

class BSample;

class SampleLevelCurve {
public:
    // Computes the curve of `sample` for a window of `window` frames, high-passed
    // at `cutoffHz` first when that is above 0, unless the shared curve is that
    // one already. Entries 0 .. frames - window - 1 are computed, the rest stay 0.
    static void Compute(BSample& sample, int32_t window, float cutoffHz);
    // The shared curve, one value per frame of its sample.
    static const SampleLevelCurve& Get();
    // A sample that goes, or whose frames changed, is not the curve's any more:
    // the next Compute computes anew. Any thread (samples go on loader threads
    // too); the curve's values stay readable until then.
    static void Forget(const BSample* sample);

    const BSample* GetSample() const { return sample_.load(std::memory_order_acquire); }
    int32_t GetWindow() const { return window_; }
    float GetCutoff() const { return cutoff_; }
    int64_t GetLength() const { return int64_t(curve_.size()); }
    const float* GetValues() const { return curve_.data(); }

private:
    void ComputeFor(BSample& sample, int32_t window, float cutoffHz);

    std::atomic<const BSample*> sample_{nullptr};
    int32_t window_ = 0;
    float cutoff_ = 0.0f;
    std::vector<float> curve_;
};
