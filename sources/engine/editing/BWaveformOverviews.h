#pragma once
// The min/max overview of a zone's sample that the wave display and the
// morph layer dialog draw: one (minimum, maximum) pair per column and
// channel. The last request and its answer are kept, so a display that asks
// again on every paint costs a comparison. Interface threads; one mutex.

#include <cstdint>
#include <mutex>
#include <vector>

class BProgram;
class BSample;

struct BWaveformOverviewRequest {
    // Filled by the caller.
    int32_t tag = 0;
    int32_t programIndex = 0;
    int32_t zoneIndex = 0;
    int64_t firstFrame = 0;
    int32_t columns = 0;
    // Negative: the whole sample spread over the columns.
    int64_t framesPerColumn = -1;
    // Channel 0 takes the lowest minimum and highest maximum of all channels.
    bool mergeChannels = false;
    int32_t callerField = 0;

    // Filled by the engine.
    int64_t framesPerColumnUsed = 0;
    int32_t columnsFilled = 0;
    int32_t channelsFilled = 0;
    // Pair (minimum, maximum) of channel c, column k at 2 x (c x columns + k).
    std::vector<float> pairs;

    bool SameInputs(const BWaveformOverviewRequest& other) const;
};

class BWaveformOverviews {
public:
    // More columns than any display has is refused, not allocated.
    static constexpr int32_t kMaxColumns = 1 << 16;

    // 0 with the request's outputs filled; -1 when the zone has no sample, its
    // data is purged and not in memory, or the column count is not 1 to
    // kMaxColumns.
    int32_t Get(const BProgram* program, BWaveformOverviewRequest& request);
    // How often the channel-averaged signal passes each of `rows` amplitude
    // bins (-1 at row 0 to +1) in each of `columns` columns: columns x rows
    // values in 0..1, column after column. Mode 0 fills each frame's run to
    // the centre, 1 marks points, 2 joins the points of a column. Empty for a
    // zone without (resident) sample or a size of 0 or above kMaxDensityValues.
    static std::vector<float> GetDensity(const BProgram* program, int32_t zoneIndex, int32_t columns, int32_t rows,
                                         int32_t mode);
    static constexpr int64_t kMaxDensityValues = int64_t(1) << 22;

private:
    // From the frames, for columns narrower than a peak.
    static void FromFrames(BSample& sample, BWaveformOverviewRequest& request);
    // From the sample's peaks of 128 frames; false when they cannot be built.
    static bool FromPeaks(BSample& sample, BWaveformOverviewRequest& request);
    static void MergeChannels(BWaveformOverviewRequest& request);
    static void NormaliseDensity(std::vector<float>& values, int32_t columns, int32_t rows, int32_t mode,
                                 const std::vector<float>& columnMaxima, const std::vector<double>& rowSums);
    static void JoinDensityPoints(std::vector<float>& values, int32_t columns, int32_t rows);

    std::mutex mutex_;
    BWaveformOverviewRequest cached_;
    // What the cached answer was read from (serials, never addresses, which a
    // later sample or peak table may reuse): another sample, or the same one
    // after its peaks were built again, is read again.
    uint64_t cachedSample_ = 0;
    uint64_t cachedPeaks_ = 0;
    bool haveCached_ = false;
};
