#pragma once
// Runs an engine filter over a sample's values outside the render threads:
// up to 16 channel rows of 1024 frames, filtered in place, with a render area
// of their own for the filter's four-lane form. Editing or loading thread;
// one user at a time.

#include <cstdint>
#include <memory>

class BFilterBase;
class BRenderThreadArea;

class SampleFilterPass {
public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kFrames = 1024;

    SampleFilterPass();
    ~SampleFilterPass();
    SampleFilterPass(const SampleFilterPass&) = delete;
    SampleFilterPass& operator=(const SampleFilterPass&) = delete;

    // Row of channel 0 .. kChannels - 1.
    float* Row(int32_t channel);
    // Points the filter's inputs and outputs at the rows and filters frames
    // 0 .. frames - 1 of the first `channels` rows, keeping its state for
    // the next run.
    void Run(BFilterBase& filter, int32_t channels, int32_t frames);

private:
    std::unique_ptr<BRenderThreadArea> area_;
};
