#include "engine/editing/BWaveformOverviews.h"

#include "engine/patch/BProgram.h"
#include "engine/patch/BSampleOverview.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kFramesPerPeak = 128;

// Holds the pool's updates off, so no item the call reads is destroyed.
class PoolUpdatesHeld {
public:
    PoolUpdatesHeld() { BSamplePool::Get().SuspendUpdates(true); }
    ~PoolUpdatesHeld() { BSamplePool::Get().SuspendUpdates(false); }
    PoolUpdatesHeld(const PoolUpdatesHeld&) = delete;
    PoolUpdatesHeld& operator=(const PoolUpdatesHeld&) = delete;
};

// 0 for a sample without peaks; serials start at 1.
uint64_t PeaksSerial(const BSample& sample) { return sample.peakCache != nullptr ? sample.peakCache->serial : 0; }

} // namespace

bool BWaveformOverviewRequest::SameInputs(const BWaveformOverviewRequest& other) const
{
    return tag == other.tag && programIndex == other.programIndex && zoneIndex == other.zoneIndex &&
           firstFrame == other.firstFrame && columns == other.columns && framesPerColumn == other.framesPerColumn &&
           mergeChannels == other.mergeChannels && callerField == other.callerField;
}

int32_t BWaveformOverviews::Get(const BProgram* program, BWaveformOverviewRequest& request)
{
    const BZone* zone = program != nullptr ? program->GetZone(request.zoneIndex) : nullptr;
    if (zone == nullptr || zone->GetSample() == nullptr) return -1;
    if (request.columns < 1 || request.columns > kMaxColumns) return -1;
    PoolUpdatesHeld held;
    BSamplePoolItem& sample = *zone->GetSample();
    if (zone->purged != 0 && !sample.IsDataResident()) return -1;

    std::lock_guard lock(mutex_);
    const int64_t frames = std::max<int64_t>(sample.info.frameCount, 0);
    const int64_t asked = request.framesPerColumn;
    // Fewer frames than columns still give each column a frame.
    request.framesPerColumnUsed = asked >= 0 ? std::max<int64_t>(asked, 1) : std::max<int64_t>(frames / request.columns, 1);
    if (haveCached_ && cached_.SameInputs(request) && cachedSample_ == sample.serial &&
        cachedPeaks_ == PeaksSerial(sample)) {
        request.framesPerColumnUsed = cached_.framesPerColumnUsed;
        request.columnsFilled = cached_.columnsFilled;
        request.channelsFilled = cached_.channelsFilled;
        request.pairs = cached_.pairs;
        return 0;
    }
    const int32_t channels = std::max(sample.info.channelCount, 0);
    request.pairs.assign(size_t(channels) * size_t(request.columns) * 2, 0.0f);
    request.channelsFilled = channels;
    request.columnsFilled = request.columns;
    if (request.framesPerColumnUsed < kFramesPerPeak || !FromPeaks(sample, request)) FromFrames(sample, request);
    if (request.mergeChannels) MergeChannels(request);
    cached_ = request;
    cachedSample_ = sample.serial;
    cachedPeaks_ = PeaksSerial(sample);
    haveCached_ = true;
    return 0;
}

void BWaveformOverviews::FromFrames(BSample& sample, BWaveformOverviewRequest& request)
{
    const int64_t frames = std::max<int64_t>(sample.info.frameCount, 0);
    const int64_t width = request.framesPerColumnUsed;
    std::vector<float> values(size_t(std::min<int64_t>(width, std::max<int64_t>(frames, 1))));
    for (int32_t c = 0; c < request.channelsFilled; ++c)
        for (int32_t k = 0; k < request.columns; ++k) {
            const int64_t first = request.firstFrame + int64_t(k) * width;
            if (first < 0 || first >= frames) break;
            const int64_t end = std::min(first + width, frames);
            float* out[1] = {values.data()};
            if (!sample.ReadFrames(first, end, c, c + 1, out)) continue;
            const auto [low, high] = std::minmax_element(values.begin(), values.begin() + (end - first));
            float* pair = &request.pairs[(size_t(c) * size_t(request.columns) + size_t(k)) * 2];
            pair[0] = *low;
            pair[1] = *high;
        }
}

bool BWaveformOverviews::FromPeaks(BSample& sample, BWaveformOverviewRequest& request)
{
    if (sample.peakCache == nullptr && !sample.BuildPeakCache()) return false;
    const BSampleOverview& peaks = *sample.peakCache;
    const int32_t channels = std::max(peaks.channelCount, 1);
    const int64_t stored = std::min<int64_t>(peaks.peakCount, int64_t(peaks.pairs.size() / 2 / size_t(channels)));
    const int64_t width = request.framesPerColumnUsed;
    constexpr float kScale = 1.0f / 32768.0f;
    for (int32_t c = 0; c < std::min(request.channelsFilled, channels); ++c)
        for (int32_t k = 0; k < request.columns; ++k) {
            const int64_t first = request.firstFrame + int64_t(k) * width;
            if (first < 0) continue;
            const int64_t firstPeak = first / kFramesPerPeak;
            const int64_t endPeak = std::min((first + width + kFramesPerPeak - 1) / kFramesPerPeak, stored);
            int32_t low = std::numeric_limits<int32_t>::max();
            int32_t high = std::numeric_limits<int32_t>::min();
            for (int64_t p = firstPeak; p < endPeak; ++p) {
                const size_t at = (size_t(p) * size_t(channels) + size_t(c)) * 2;
                // A peak that holds no frame keeps its minimum above its maximum.
                if (peaks.pairs[at] > peaks.pairs[at + 1]) continue;
                low = std::min<int32_t>(low, peaks.pairs[at]);
                high = std::max<int32_t>(high, peaks.pairs[at + 1]);
            }
            if (low > high) continue;
            float* pair = &request.pairs[(size_t(c) * size_t(request.columns) + size_t(k)) * 2];
            pair[0] = float(low) * kScale;
            pair[1] = float(high) * kScale;
        }
    return true;
}

void BWaveformOverviews::MergeChannels(BWaveformOverviewRequest& request)
{
    for (int32_t c = 1; c < request.channelsFilled; ++c)
        for (int32_t k = 0; k < request.columns; ++k) {
            float* merged = &request.pairs[size_t(k) * 2];
            const float* pair = &request.pairs[(size_t(c) * size_t(request.columns) + size_t(k)) * 2];
            merged[0] = std::min(merged[0], pair[0]);
            merged[1] = std::max(merged[1], pair[1]);
        }
}
