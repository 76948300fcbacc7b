// Cutting a zone's sample into slices for the beat machine: at its
// transients or on a tempo grid. UI thread (or the edit operation's); the
// finished table replaces the zone's on the audio thread.

#include "engine/patch/BModelServices.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <vector>

namespace {

constexpr int32_t kSlicingRmsFrames = 240;
constexpr int32_t kSlicingMeanFrames = 800;
constexpr int32_t kSlicingMaxMarkers = 255;
constexpr int32_t kSlicingChunk = 4096;

// Two-pole high-pass (Butterworth), run over the channel average so that the
// envelope follows attacks, not the low end.
struct SlicingHighPass {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    SlicingHighPass(double hz, double rate)
    {
        const double w = 2.0 * M_PI * std::min(hz, 0.45 * rate) / rate;
        const double alpha = std::sin(w) / (2.0 * M_SQRT1_2);
        const double cw = std::cos(w);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 + cw) / 2.0 / a0;
        b1 = -(1.0 + cw) / a0;
        b2 = b0;
        a1 = -2.0 * cw / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double Run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace

void BZone::ReplaceSlices(SliceTable& table)
{
    // Voices read the table and the loops: both change between two blocks.
    auto takeOver = [this, &table] {
        slices.Swap(table);
        loops.Reset();
    };
    if (services_ == nullptr) {
        takeOver();
        return;
    }
    BAudioTaskQueue::Task exchange(takeOver);
    try {
        services_->GetAudioTaskQueue().RunSync(exchange);
    } catch (const std::exception&) {
        // A hung block never took the task: the zone keeps what it had.
    }
    // `table` now holds the old slices and frees them here, off the audio thread.
}

int32_t BZone::SliceByTransients(float sensitivity, float spacingMs)
{
    if (sample == nullptr) {
        SliceTable empty;
        ReplaceSlices(empty);
        return 0;
    }
    slicerSens = sensitivity;
    const int64_t length = sample->info.frameCount;
    const int32_t channels = std::clamp(sample->info.channelCount, 0, BSampleBlockCache::kMaxChannels);
    if (length <= 0 || channels <= 0)
        return 0;
    const double rate = sample->info.sampleRate > 0 ? double(sample->info.sampleRate) : 44100.0;
    const double threshold = std::exp((1.0 - double(sensitivity)) * 4.8520303);
    const double spacing = rate * double(spacingMs) * 0.001;
    const auto refractoryFrames = int32_t(std::isnan(spacing) ? 100.0 : std::clamp(spacing, 100.0, 20000.0));
    const int64_t scanEnd = length + sampleEnd - kSlicingRmsFrames;

    std::vector<float> frames(size_t(kSlicingChunk) * size_t(channels));
    std::array<float*, BSampleBlockCache::kMaxChannels> rows{};
    for (int32_t c = 0; c < channels; ++c)
        rows[size_t(c)] = frames.data() + size_t(c) * kSlicingChunk;
    SlicingHighPass highPass(2000.0, rate);
    std::array<double, kSlicingRmsFrames> squares{};
    double squareSum = 0.0;
    std::array<float, kSlicingMeanFrames> recent{};  // env[i - 799 .. i]
    double recentSum = 0.0;
    float previous = 0.0f;
    int32_t refractory = 0;

    std::vector<SliceTable::Entry> markers{{0, 0.0f, 0}};
    for (int64_t first = 0; first < length; first += kSlicingChunk) {
        const int64_t end = std::min<int64_t>(first + kSlicingChunk, length);
        std::fill(frames.begin(), frames.end(), 0.0f);
        // A failed read leaves its frames at 0.
        sample->ReadFrames(first, end, 0, channels, rows.data());
        for (int64_t i = first; i < end; ++i) {
            double sum = 0.0;
            for (int32_t c = 0; c < channels; ++c)
                sum += rows[size_t(c)][i - first];
            const double filtered = highPass.Run(sum / channels);
            double& square = squares[size_t(i % kSlicingRmsFrames)];
            squareSum += filtered * filtered - square;
            square = filtered * filtered;
            // Summed afresh once a window so that rounding cannot pile up
            // into a false rise in silence.
            if (i % kSlicingRmsFrames == kSlicingRmsFrames - 1) {
                squareSum = 0.0;
                for (double v : squares)
                    squareSum += v;
            }
            const auto env = float(std::sqrt(std::max(squareSum, 0.0) / kSlicingRmsFrames));
            // The mean runs over env[max(1, i - 799) .. i].
            if (i >= 1) {
                float& slot = recent[size_t(i % kSlicingMeanFrames)];
                recentSum += double(env) - double(slot);
                slot = env;
            }
            if (i > sampleStart && i < scanEnd && int32_t(markers.size()) < kSlicingMaxMarkers) {
                const int64_t held = std::min<int64_t>(i, kSlicingMeanFrames);
                const double mean = (recentSum + 1e-6) / double(held);
                if (refractory == 0 && (double(env) - double(previous)) / mean * 40.0 > threshold) {
                    if (i > kSlicingRmsFrames)
                        markers.push_back({int32_t(i), float(i), 0});
                    refractory = refractoryFrames;
                }
                if (refractory > 0)
                    --refractory;
            }
            previous = env;
        }
    }
    const auto last = int32_t(std::min<int64_t>(length, INT32_MAX));
    if (markers.back().position > last)
        markers.back() = {last, float(last), 0};
    else if (markers.back().position < last)
        markers.push_back({last, float(last), 0});
    SliceTable table(std::move(markers), uint32_t(last));
    const int32_t count = table.GetCount();
    ReplaceSlices(table);
    return count;
}

int32_t BZone::SliceByGrid()
{
    if (sample == nullptr) {
        SliceTable empty;
        ReplaceSlices(empty);
        return 0;
    }
    const int64_t length = std::min<int64_t>(std::max<int64_t>(sample->info.frameCount, 0), INT32_MAX);
    const auto anchorEntry = std::find_if(slices.begin(), slices.end(),
                                          [](const Slice& s) { return (s.flags & SliceTable::kSliceFromGrid) != 0; });
    const bool anchored = anchorEntry != slices.end();
    const int64_t anchor = anchored ? std::clamp<int64_t>(anchorEntry->position, 0, length) : 0;
    const double rate = double(sample->info.sampleRate);
    const double step = fixedUnitDenom == 0 ? 0.0 : rate * fixedUnitNum * (240.0 / GetTempo(false)) / fixedUnitDenom;
    std::vector<SliceTable::Entry> markers;
    if (std::isfinite(step) && step >= 1.0) {
        for (int64_t k = 0;; ++k) {
            const double at = double(anchor) + double(k) * step;
            const int64_t position = std::min<int64_t>(length, int64_t(std::min(at, double(length))));
            markers.push_back({int32_t(position), float(std::min(at, double(length))), SliceTable::kSliceFromGrid});
            if (position >= length)
                break;
        }
    } else {
        // Without a tempo there is no grid: one slice from the anchor on.
        markers.push_back({int32_t(anchor), float(anchor), SliceTable::kSliceFromGrid});
        if (anchor < length)
            markers.push_back({int32_t(length), float(length), SliceTable::kSliceFromGrid});
    }
    SliceTable table(std::move(markers), uint32_t(length));
    ReplaceSlices(table);
    return 0;
}
