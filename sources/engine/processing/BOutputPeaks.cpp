/*
 * Keeps a running maximum per channel that the audio thread raises and the reader swaps for 0.
 */
#include "engine/processing/BOutputPeaks.h"

#include "dsp/BufferKernels.h"

void BOutputPeaks::Feed(const float* const* outputs, int32_t frames)
{
    if (outputs == nullptr)
        return;
    for (int32_t c = 0; c < kChannels; ++c) {
        const float* row = outputs[c];
        if (row == nullptr)
            continue;
        const float peak = PeakMagnitude(row, frames);
        // The UI may take the value in between: only ever raise what is there.
        float shown = peaks_[c].load(std::memory_order_relaxed);
        // A failed exchange reloads shown, so the test repeats against the current value: if 0.8
        // was taken meanwhile, a peak of 0.9 now meets 0.
        while (peak > shown && !peaks_[c].compare_exchange_weak(shown, peak, std::memory_order_release,
                                                                std::memory_order_relaxed)) {
        }
    }
}

float BOutputPeaks::Take(int32_t channel)
{
    if (channel < 0 || channel >= kChannels)
        return 0.0f;
    // One exchange reads and clears, so no peak raised in between is lost.
    return peaks_[channel].exchange(0.0f, std::memory_order_acquire);
}
