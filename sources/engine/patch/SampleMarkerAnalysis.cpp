/*
 * Makes a sample's marker tables on demand: period markers by correlating short stretches, pitch
 * marks through the platform analysis, wavetable data through the sample itself. Both analyses
 * read the first channel alone, through ReadMarkerFrames. A table is built aside under one lock,
 * swapped into the sample and only then published by its flag. A request made before the data is
 * resident stays as a bit in wantedMarkerTables until PrepareWantedMarkerTables picks it up.
 */
#include "engine/patch/SampleMarkerAnalysis.h"

#include "engine/patch/BSample.h"
#include "engine/patch/SliceTable.h"
#include "platform/FftProduct.h"
#include "platform/PitchMarkAnalysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kMarkerReadBlock = 512;
constexpr int32_t kMarkStoreSize = 8192;

float MarkerSampleRate(const BSample& sample)
{
    return sample.info.sampleRate > 0 ? float(sample.info.sampleRate) : sample.sampleRate;
}


// The frame limit is there because both analyses keep the length and the marker positions in 32
// bits. A NaN rate fails the comparison with 0.
bool MarkerSampleUsable(const BSample& sample)
{
    const float rate = MarkerSampleRate(sample);
    return sample.info.channelCount > 0 && sample.info.frameCount > 0 && rate > 0.0f && std::isfinite(rate) &&
           sample.info.frameCount <= INT32_MAX;
}

// An empty range gives 0, which the closing marker relies on. The size of `scratch` is the read
// step, so it must not be empty: 10000 frames with 4096 values are read as 4096, 4096 and 1808.
float MarkerRms(BSample& sample, int64_t from, int64_t to, std::vector<float>& scratch)
{
    if (to <= from)
        return 0.0f;
    double sum = 0.0;
    for (int64_t at = from; at < to;) {
        const auto n = int32_t(std::min<int64_t>(to - at, int64_t(scratch.size())));
        ReadMarkerFrames(sample, at, n, scratch.data());
        for (int32_t i = 0; i < n; ++i)
            sum += double(scratch[size_t(i)]) * double(scratch[size_t(i)]);
        at += n;
    }
    return float(std::sqrt(sum / double(to - from)));
}

std::mutex& MarkerTableLock()
{
    static std::mutex lock;
    return lock;
}

// Matches one exact flag; a combination of flags finds no table. `grainSetting` becomes -1 for the
// period markers and k for the pitch marks whose flag is shifted by k.
SliceTable* MarkerTableOf(BSample& sample, uint32_t flag, int32_t& grainSetting)
{
    grainSetting = -1;
    if (flag == BSample::kFlagPeriodMarkers)
        return &sample.periodMarkers;
    for (int32_t k = 0; k < BSample::kPitchMarkSettings; ++k) {
        if (flag == (BSample::kFlagPitchMarks << k)) {
            grainSetting = k;
            return &sample.pitchMarks[k];
        }
    }
    return nullptr;
}

} // namespace

// Always fills all `count` values: frames before the sample, past its end or unreadable come out
// as 0, so callers can ask for whole chunks anywhere.
void ReadMarkerFrames(BSample& sample, int64_t first, int32_t count, float* out)
{
    std::fill(out, out + count, 0.0f);
    const int64_t length = sample.info.frameCount;
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(first + count, length);
    // A stored block at a time: a failed read costs only its own block.
    for (int64_t frame = from; frame < end;) {
        // Up to the next block boundary: from frame 1000 the first read stops at 1024, later ones
        // take 512 each.
        const int64_t stop = std::min(end, (frame / kMarkerReadBlock + 1) * kMarkerReadBlock);
        float* rows[1] = {out + (frame - first)};
        if (!sample.ReadFrames(frame, stop, 0, 1, rows))
            std::fill(rows[0], rows[0] + (stop - frame), 0.0f);
        frame = stop;
    }
    // A single NaN or infinity would spoil every energy sum and correlation it enters.
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(out[i]))
            out[i] = 0.0f;
}

bool ComputePeriodMarkers(SliceTable& table, BSample& sample)
{
    table.clear();
    table.SetHeaderValue(0);
    if (!MarkerSampleUsable(sample))
        return false;
    const float rate = MarkerSampleRate(sample);
    const auto length = int32_t(sample.info.frameCount);
    // A 30 ms search window and a 5 ms lead: 1440 and 240 frames at 48 kHz. The limits keep h
    // below w, so there is at least one lag to try.
    const int32_t w = std::max(2, int32_t(rate * 0.03f + 0.5f));
    const int32_t h = std::clamp(int32_t(rate * 0.005f + 0.5f), 1, w - 1);

    // Segments start at the sample's first frame, so that all of it plays.
    std::vector<int32_t> markers{0};
    std::vector<float> lead(size_t(h), 0.0f);
    std::vector<float> window(size_t(w), 0.0f);
    std::vector<double> energy(size_t(w) + 1, 0.0);
    {
        platform::FftProduct correlation(w);
        int64_t m = 0;
        // Lead and window must both lie inside the sample. What is left at the end becomes the
        // last segment; a sample shorter than h + w gets just the markers 0 and length.
        while (m + h + w < length) {
            ReadMarkerFrames(sample, m + h, w, window.data());
            ReadMarkerFrames(sample, m, h, lead.data());
            std::copy(window.begin(), window.end(), correlation.First());
            float* reversed = correlation.Second();
            std::fill(reversed, reversed + (w - h), 0.0f);
            double leadEnergy = 0.0;
            for (int32_t i = 0; i < h; ++i) {
                // Storing the lead backwards at the end turns the convolution into a correlation:
                // c[i] is the sum of window[i + 1 + k] * lead[k] for k below h.
                reversed[w - 1 - i] = lead[size_t(i)];
                leadEnergy += double(lead[size_t(i)]) * double(lead[size_t(i)]);
            }
            for (int32_t i = 0; i < w; ++i)
                energy[size_t(i) + 1] = energy[size_t(i)] + double(window[size_t(i)]) * double(window[size_t(i)]);
            // Window x lead: their circular convolution, scaled by 1 / w.
            correlation.Multiply(false, 1.0f / float(w));
            const float* c = correlation.First();
            // Normalised by both stretches' energy: the raw product leans
            // towards louder stretches and, for a lead that is no whole number
            // of periods, a few frames off the period.
            int32_t best = 0;
            // Below any normalised value, so lag 0 is taken first. Equal values keep the shorter
            // lag; in silence all are 0 and the markers advance by h + 1 frames.
            double bestValue = -2.0;
            // Beyond w - h - 1 the circular product would wrap round to the window's start.
            for (int32_t i = 0; i < w - h; ++i) {
                const double norm = std::sqrt(leadEnergy * (energy[size_t(i + 1 + h)] - energy[size_t(i + 1)]));
                const double value = norm > 1e-20 ? double(c[i]) / norm : 0.0;
                if (value > bestValue) {
                    bestValue = value;
                    best = i;
                }
            }
            // Value i compares the lead with the frames from m + h + 1 + i on:
            // the next marker is where that match starts.
            m += best + h + 1;
            // Each step is between h + 1 and w frames, so the markers rise strictly and the loop
            // ends.
            markers.push_back(int32_t(m));
        }
    }
    if (markers.back() < length)
        markers.push_back(length);

    std::vector<float> scratch(4096);
    std::vector<SliceTable::Entry> entries;
    // Room for one more entry at the end.
    entries.reserve(markers.size() + 1);
    for (size_t i = 0; i < markers.size(); ++i) {
        // The last marker has no segment of its own and gets strength 0.
        const int64_t next = i + 1 < markers.size() ? markers[i + 1] : markers[i];
        entries.push_back({markers[i], 0.0f, SliceTable::StrengthBits(MarkerRms(sample, markers[i], next, scratch))});
    }
    table = SliceTable(std::move(entries), uint32_t(length));
    return true;
}

bool ComputePitchMarks(SliceTable& table, BSample& sample, int32_t grainSetting)
{
    table.clear();
    table.SetHeaderValue(0);
    if (grainSetting < 0 || grainSetting >= BSample::kPitchMarkSettings || !MarkerSampleUsable(sample))
        return false;
    const float rate = MarkerSampleRate(sample);
    const auto length = int32_t(sample.info.frameCount);

    int32_t maxPeriod = 512;
    if (grainSetting == 3)
        maxPeriod = 1024;
    else if (grainSetting == 4)
        maxPeriod = 2048;
    else if (grainSetting == 0) {
        platform::PitchPreAnalysis pre(rate, 1);
        std::vector<float> chunk(static_cast<size_t>(platform::PitchPreAnalysis::kChunkFrames));
        for (int64_t at = 0; at < length; at += platform::PitchPreAnalysis::kChunkFrames) {
            ReadMarkerFrames(sample, at, int32_t(chunk.size()), chunk.data());
            const float* channels[1] = {chunk.data()};
            pre.Process(channels, int32_t(chunk.size()));
        }
        const int32_t proposed = pre.GetProposedPeriod();
        // A proposal can only raise the limit: 300 gives 512, 700 stays 700.
        maxPeriod = proposed > 511 ? proposed : 512;
    }

    platform::PitchMarkStore store(kMarkStoreSize);
    platform::PitchMarkAnalysis analysis(rate, maxPeriod, 1, store);
    std::vector<SliceTable::Entry> entries;
    // Moves the marks found so far into the entries and empties the store for the next chunk.
    // Marks outside the sample, such as in the zero padding, are dropped, as are those not beyond
    // the previous entry, so positions rise strictly.
    auto drain = [&] {
        for (int32_t i = 0; i < store.GetCount(); ++i) {
            const platform::PitchMarkStore::Mark& mark = store.Get(i);
            if (mark.position < 0 || mark.position >= length)
                continue;
            if (!entries.empty() && mark.position <= entries.back().position)
                continue;
            entries.push_back(
                {int32_t(mark.position), float(mark.position), SliceTable::StrengthBits(mark.value)});
        }
        store.Clear();
    };
    const int32_t chunkFrames = analysis.GetChunkFrames();
    std::vector<float> chunk(static_cast<size_t>(chunkFrames));
    for (int64_t at = 0; at < length; at += chunkFrames) {
        // The last chunk is zero-padded by the reader.
        ReadMarkerFrames(sample, at, chunkFrames, chunk.data());
        const float* channels[1] = {chunk.data()};
        analysis.Process(channels, chunkFrames);
        drain();
    }
    analysis.Finish();
    drain();

    // Playback needs a segment from frame 0. This also ensures an entry for back() below when no
    // mark was found.
    if (entries.empty() || entries.front().position != 0)
        entries.insert(entries.begin(), SliceTable::Entry{0, 0.0f, 0});
    // The last mark's segment runs to the end: a closing entry lets the
    // machine play it.
    if (entries.back().position < length)
        entries.push_back({length, float(length), 0});
    table = SliceTable(std::move(entries), uint32_t(length));
    return true;
}

// True means the table is there, whether made now or earlier. On failure the flag stays unset and
// a recorded wish stays recorded.
bool PrepareSampleMarkerTable(BSample& sample, uint32_t flag)
{
    int32_t grainSetting = -1;
    const bool wavetable = flag == BSample::kFlagWavetableData;
    SliceTable* target = wavetable ? nullptr : MarkerTableOf(sample, flag, grainSetting);
    if (target == nullptr && !wavetable)
        return false;
    if (sample.HasMarkerTable(flag))
        return true;
    if (!sample.IsDataResident())
        return false;
    const std::lock_guard lock(MarkerTableLock());
    // Another thread may have made it meanwhile.
    if (sample.HasMarkerTable(flag))
        return true;
    // No voice reads a table before its flag is set.
    if (wavetable) {
        if (!sample.BuildWavetableData())
            return false;
    } else {
        // Built aside, so a failed analysis leaves the sample's table as it was.
        SliceTable made;
        const bool done = grainSetting < 0 ? ComputePeriodMarkers(made, sample)
                                           : ComputePitchMarks(made, sample, grainSetting);
        if (!done)
            return false;
        target->Swap(made);
    }
    sample.PublishMarkerTable(flag);
    // The wish goes only after publication.
    sample.wantedMarkerTables.fetch_and(~flag, std::memory_order_acq_rel);
    return true;
}

void RequestSampleMarkerTable(BSample& sample, uint32_t flag)
{
    sample.wantedMarkerTables.fetch_or(flag, std::memory_order_acq_rel);
    // The loader may have finished before it could see the wish. With the
    // fence on its side, one of the two sees the other's store.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // If the data is not resident yet, the recorded wish is left to PrepareWantedMarkerTables. If
    // both sides get here, the lock and second check let only one build it.
    if (sample.IsDataResident())
        PrepareSampleMarkerTable(sample, flag);
}

void PrepareWantedMarkerTables(BSample& sample)
{
    if (!sample.IsDataResident())
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const uint32_t wanted = sample.wantedMarkerTables.load(std::memory_order_acquire);
    if (wanted == 0)
        return;
    // One call per flag, since a table is looked up by its exact flag.
    if ((wanted & BSample::kFlagPeriodMarkers) != 0)
        PrepareSampleMarkerTable(sample, BSample::kFlagPeriodMarkers);
    for (int32_t k = 0; k < BSample::kPitchMarkSettings; ++k)
        if ((wanted & (BSample::kFlagPitchMarks << k)) != 0)
            PrepareSampleMarkerTable(sample, BSample::kFlagPitchMarks << k);
    if ((wanted & BSample::kFlagWavetableData) != 0)
        PrepareSampleMarkerTable(sample, BSample::kFlagWavetableData);
}
