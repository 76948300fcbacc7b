/*
 * Turns a zone's sample into two kinds of picture: minimum and maximum pairs per column, and a
 * grid of how densely the frames fill each level. Get validates the request, answers from its one
 * cached result when nothing has changed, and otherwise draws from the stored peaks or, for narrow
 * columns or when there are no peaks, from the frames themselves. GetDensity always reads the
 * frames and keeps nothing, so it leaves the mutex that guards the cache alone. Both hold the
 * pool's updates off while they use the sample.
 */
#include "engine/editing/BWaveformOverviews.h"

#include "engine/patch/BProgram.h"
#include "engine/patch/BSampleOverview.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// FromPeaks turns frame positions into peak indices with this, so it has to equal the span the
// peak cache was built with.
constexpr int64_t kFramesPerPeak = 128;

// Holds the pool's updates off, so no item the call reads is destroyed.
class PoolUpdatesHeld {
public:
    // Tied to scope, so every early return after this point, or an exception, lets the updates
    // resume.
    PoolUpdatesHeld() { BSamplePool::Get().SuspendUpdates(true); }
    ~PoolUpdatesHeld() { BSamplePool::Get().SuspendUpdates(false); }
    PoolUpdatesHeld(const PoolUpdatesHeld&) = delete;
    PoolUpdatesHeld& operator=(const PoolUpdatesHeld&) = delete;
};

// 0 for a sample without peaks; serials start at 1.
uint64_t PeaksSerial(const BSample& sample) { return sample.peakCache != nullptr ? sample.peakCache->serial : 0; }

} // namespace

// Compares only what the caller asks for. The fields Get fills in are left out, so a request still
// carrying an earlier result can match the cache.
bool BWaveformOverviewRequest::SameInputs(const BWaveformOverviewRequest& other) const
{
    return tag == other.tag && programIndex == other.programIndex && zoneIndex == other.zoneIndex &&
           firstFrame == other.firstFrame && columns == other.columns && framesPerColumn == other.framesPerColumn &&
           mergeChannels == other.mergeChannels && callerField == other.callerField;
}

// Returns 0 with the pairs filled in, or -1 with the request untouched.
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
    // A negative value asks for the whole sample to be fitted: 100000 frames over 500 columns give
    // 200 frames each. Zero is raised to 1.
    const int64_t asked = request.framesPerColumn;
    // Fewer frames than columns still give each column a frame.
    request.framesPerColumnUsed = asked >= 0 ? std::max<int64_t>(asked, 1) : std::max<int64_t>(frames / request.columns, 1);
    // The sample's serial catches another sample behind the same zone, and the peaks' serial
    // catches peaks built or replaced since the result was drawn.
    if (haveCached_ && cached_.SameInputs(request) && cachedSample_ == sample.serial &&
        cachedPeaks_ == PeaksSerial(sample)) {
        request.framesPerColumnUsed = cached_.framesPerColumnUsed;
        request.columnsFilled = cached_.columnsFilled;
        request.channelsFilled = cached_.channelsFilled;
        request.pairs = cached_.pairs;
        return 0;
    }
    const int32_t channels = std::max(sample.info.channelCount, 0);
    // Laid out channel by channel, then column by column, minimum before maximum. The zeros
    // matter: a column that gets no data keeps them and shows as silence.
    request.pairs.assign(size_t(channels) * size_t(request.columns) * 2, 0.0f);
    request.channelsFilled = channels;
    request.columnsFilled = request.columns;
    // Columns narrower than one stored peak need the frames for their detail. FromPeaks fails only
    // before it writes a pair, so FromFrames still starts from zeros.
    if (request.framesPerColumnUsed < kFramesPerPeak || !FromPeaks(sample, request)) FromFrames(sample, request);
    if (request.mergeChannels) MergeChannels(request);
    cached_ = request;
    cachedSample_ = sample.serial;
    // Read after drawing, because FromPeaks may just have built the peaks; the serial from before
    // would make the next identical request miss the cache.
    cachedPeaks_ = PeaksSerial(sample);
    haveCached_ = true;
    return 0;
}

void BWaveformOverviews::FromFrames(BSample& sample, BWaveformOverviewRequest& request)
{
    const int64_t frames = std::max<int64_t>(sample.info.frameCount, 0);
    const int64_t width = request.framesPerColumnUsed;
    // No column reads more than its width or the sample's length, so one buffer of the smaller
    // size serves them all.
    std::vector<float> values(size_t(std::min<int64_t>(width, std::max<int64_t>(frames, 1))));
    for (int32_t c = 0; c < request.channelsFilled; ++c)
        for (int32_t k = 0; k < request.columns; ++k) {
            const int64_t first = request.firstFrame + int64_t(k) * width;
            if (first < 0 || first >= frames) break;
            const int64_t end = std::min(first + width, frames);
            float* out[1] = {values.data()};
            // One channel is read at a time, hence the single output pointer. A failed read leaves
            // this column at zero and goes on with the next.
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
    // Bounded by the pairs really present as well as by the stated count, so the index below stays
    // inside the array.
    const int64_t stored = std::min<int64_t>(peaks.peakCount, int64_t(peaks.pairs.size() / 2 / size_t(channels)));
    const int64_t width = request.framesPerColumnUsed;
    constexpr float kScale = 1.0f / 32768.0f;
    for (int32_t c = 0; c < std::min(request.channelsFilled, channels); ++c)
        for (int32_t k = 0; k < request.columns; ++k) {
            const int64_t first = request.firstFrame + int64_t(k) * width;
            if (first < 0) continue;
            const int64_t firstPeak = first / kFramesPerPeak;
            // Rounded up so that a peak the column only partly covers still counts. With first 200
            // and width 200, peaks 1 to 3 are used, which span frames 128 to 511.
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
            // The starting values are still crossed when no peak contributed, and the column then
            // keeps its zeros.
            if (low > high) continue;
            float* pair = &request.pairs[(size_t(c) * size_t(request.columns) + size_t(k)) * 2];
            pair[0] = float(low) * kScale;
            pair[1] = float(high) * kScale;
        }
    return true;
}

// Widens channel 0 to the envelope of all channels: -0.2 to 0.5 and -0.6 to 0.3 become -0.6 to
// 0.5. The other channels' pairs and channelsFilled stay as they were.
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

// The result holds each column's rows together, row 0 being the lowest level. Mode 0 fills from
// each value to the centre and scales every column by its own maximum; other modes count values
// and share one scale, and mode 2 also joins the points. Input that cannot be drawn gives an empty
// vector.
std::vector<float> BWaveformOverviews::GetDensity(const BProgram* program, int32_t zoneIndex, int32_t columns,
                                                  int32_t rows, int32_t mode)
{
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || zone->GetSample() == nullptr || columns < 1 || rows < 1 ||
        int64_t(columns) * rows > kMaxDensityValues)
        return {};
    PoolUpdatesHeld held;
    BSamplePoolItem& sample = *zone->GetSample();
    if (zone->purged != 0 && !sample.IsDataResident()) return {};
    const int64_t frames = std::max<int64_t>(sample.info.frameCount, 0);
    const int32_t channels = std::max(sample.info.channelCount, 1);
    std::vector<float> values(size_t(columns) * size_t(rows), 0.0f);
    std::vector<float> columnMaxima(size_t(columns), 0.0f);
    std::vector<double> rowSums(size_t(rows), 0.0);
    constexpr int64_t kChunk = 4096;
    std::vector<float> buffer(size_t(kChunk) * size_t(channels));
    std::vector<float*> out(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c) out[size_t(c)] = buffer.data() + size_t(c) * kChunk;
    const double perColumn = double(frames) / double(columns);
    // One entry more than there are rows, since a run reaching the top row puts its closing step
    // just past it.
    std::vector<int64_t> runs(size_t(rows) + 1, 0);
    const int32_t centre = std::min(int32_t(std::lround(rows / 2.0)), rows - 1);
    int64_t begin = 0;
    for (int32_t x = 0; x < columns; ++x) {
        // Rounded from the exact width each time, so no error builds up: 10 frames over 4 columns
        // end at 3, 5, 8 and 10.
        const int64_t end = std::min<int64_t>(std::llround(perColumn * double(x + 1)), frames);
        float* column = &values[size_t(x) * size_t(rows)];
        for (int64_t first = begin; first < end; first += kChunk) {
            const int64_t last = std::min(first + kChunk, end);
            if (!sample.ReadFrames(first, last, 0, channels, out.data())) break;
            for (int64_t f = 0; f < last - first; ++f) {
                float sum = 0.0f;
                for (int32_t c = 0; c < channels; ++c) sum += out[size_t(c)][f];
                const float value = sum / float(channels);
                // Maps -1 to 1 onto the rows. With 100 rows, 0 falls in row 50, and 1 would give
                // 100 and is clamped to 99.
                const int32_t bin = std::clamp(int32_t(std::lround(double(rows) * (double(value) + 1.0) / 2.0)), 0,
                                               rows - 1);
                if (mode == 0) {
                    // The run from the bin to the centre, as steps summed below.
                    runs[size_t(std::min(bin, centre))] += 1;
                    // With centre 50 and bin 53, the steps are +1 at 50 and -1 at 54, so the
                    // running sum covers rows 50 to 53. Each frame costs two writes however long
                    // its run.
                    runs[size_t(std::max(bin, centre)) + 1] -= 1;
                } else {
                    column[bin] += 1.0f;
                }
            }
        }
        begin = std::max(begin, end);
        if (mode == 0) {
            int64_t level = 0;
            for (int32_t r = 0; r < rows; ++r) {
                level += runs[size_t(r)];
                column[r] = float(level);
            }
            std::fill(runs.begin(), runs.end(), 0);
        }
        const float maximum = *std::max_element(column, column + rows);
        columnMaxima[size_t(x)] = maximum;
        // Taken from the raw counts, before the division below changes the column.
        for (int32_t r = 0; r < rows; ++r) rowSums[size_t(r)] += column[r];
        if (mode == 0 && maximum > 0.0f)
            for (int32_t r = 0; r < rows; ++r) column[r] /= maximum;
    }
    if (mode != 0) NormaliseDensity(values, columns, rows, mode, columnMaxima, rowSums);
    if (mode == 2) JoinDensityPoints(values, columns, rows);
    return values;
}

void BWaveformOverviews::NormaliseDensity(std::vector<float>& values, int32_t columns, int32_t rows, int32_t,
                                          const std::vector<float>& columnMaxima, const std::vector<double>& rowSums)
{
    // A band of a twentieth of the rows, at least one: 50 rows give 2, and 10 rows give 1.
    const int32_t window = std::max(1, int32_t(std::floor(double(rows) * 0.05)));
    double busiest = 0.0;
    for (int32_t r = 0; r < rows; ++r) {
        double sum = 0.0;
        for (int32_t k = std::max(0, r - window + 1); k <= r; ++k) sum += rowSums[size_t(k)];
        busiest = std::max(busiest, sum);
    }
    const float largest = *std::max_element(columnMaxima.begin(), columnMaxima.end());
    // A silent sample has nothing to scale.
    if (busiest <= 0.0 || largest <= 0.0f) return;
    // A third of the weight goes to twice the inverse of the busiest band's mean count, two thirds
    // to the inverse of the largest count. With window 5, 100 columns, busiest 2000 and largest
    // 20, the scale is 0.5 / 3 + 0.1 / 3 = 0.2, so counts above 5 are capped at 1.
    const double scale = (2.0 * window * columns / busiest) / 3.0 + (2.0 / 3.0) / double(largest);
    for (float& value : values) value = float(std::min(double(value) * scale, 1.0));
}

// Works within one column at a time; rows below its first point and above its last stay zero.
void BWaveformOverviews::JoinDensityPoints(std::vector<float>& values, int32_t columns, int32_t rows)
{
    for (int32_t x = 0; x < columns; ++x) {
        float* column = &values[size_t(x) * size_t(rows)];
        int32_t previous = -1;
        for (int32_t r = 0; r < rows; ++r) {
            if (column[r] <= 0.0f) continue;
            // The zeros between two points take the line between them.
            if (previous >= 0 && r - previous > 1)
                for (int32_t k = previous + 1; k < r; ++k) {
                    const float t = float(k - previous) / float(r - previous);
                    // With 0.2 at row 10 and 0.8 at row 13, rows 11 and 12 become 0.4 and 0.6.
                    column[k] = column[previous] + (column[r] - column[previous]) * t;
                }
            previous = r;
        }
    }
}
