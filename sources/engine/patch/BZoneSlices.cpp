// The zone's slice rebuild and the tempo its sample implies.

#include "engine/patch/BModelServices.h"
#include "engine/patch/BZone.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <exception>

namespace zone_slices {

int32_t ToFrame(int64_t frames) { return static_cast<int32_t>(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX)); }

// Truncation as the counts need it, defined for any double.
int32_t Truncate(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

// Seconds of `frames` at `rate`, rounded to a float's milliseconds; 0 when either is missing.
double Seconds(int64_t frames, int32_t rate)
{
    if (frames <= 0 || rate <= 0)
        return 0.0;
    return double(static_cast<float>(double(frames) / rate * 1000.0)) * 0.001;
}

// Runs `takeOver` between two blocks on the audio thread, or at once with
// `direct` or without an engine. A hung block never takes the task: nothing
// changes then.
template <class TakeOver>
void BetweenBlocks(BModelServices* services, bool direct, TakeOver& takeOver)
{
    if (direct || services == nullptr) {
        takeOver();
        return;
    }
    BAudioTaskQueue::Task exchange(takeOver);
    try {
        services->GetAudioTaskQueue().RunSync(exchange);
    } catch (const std::exception&) {
    }
}

} // namespace zone_slices

void BZone::RebuildSlices(bool direct)
{
    if (slices.empty() || sample == nullptr || gridMode == kGridNone)
        return;
    const int64_t frames = sample->info.frameCount;
    SliceTable rebuilt = slices;
    if (gridMode == kGridFixed &&
        std::none_of(rebuilt.begin(), rebuilt.end(), [](const Slice& s) { return (s.flags & 8u) != 0; }))
        rebuilt.front().flags |= 8u;
    rebuilt.InsertBoundary(sampleStart);
    rebuilt.InsertBoundary(zone_slices::ToFrame(frames + sampleEnd));
    // Loops that play on to the end must not reach past it; a start beyond
    // the sample leaves an empty loop rather than a negative one. The lengths
    // change with the table, where no voice start reads them.
    std::array<int32_t, BLoopArray::kLoopCount> lengths{};
    std::array<int32_t, BLoopArray::kLoopCount> liveLengths{};
    for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
        const BLoop& loop = *loops.GetLoop(i);
        lengths[i] = loop.length;
        liveLengths[i] = loop.liveLength;
        if (loop.mode <= 2)
            continue;
        if (int64_t{loop.start} + loop.length > frames)
            lengths[i] = zone_slices::ToFrame(std::max<int64_t>(frames - loop.start, 0));
        if (int64_t{loop.liveStart} + loop.liveLength > frames)
            liveLengths[i] = zone_slices::ToFrame(std::max<int64_t>(frames - loop.liveStart, 0));
        rebuilt.InsertBoundary(loop.start);
        rebuilt.InsertBoundary(zone_slices::ToFrame(int64_t{loop.start} + lengths[i]));
    }
    auto takeOver = [this, &rebuilt, &lengths, &liveLengths] {
        for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
            BLoop& loop = *loops.GetLoop(i);
            loop.length = lengths[i];
            loop.liveLength = liveLengths[i];
        }
        slices.Swap(rebuilt);
    };
    zone_slices::BetweenBlocks(services_, direct, takeOver);
    // `rebuilt` now holds the old table and frees it here, off the audio thread.
}

void BZone::InstallSlices(SliceTable& table, bool direct)
{
    auto takeOver = [this, &table] { slices.Swap(table); };
    zone_slices::BetweenBlocks(services_, direct, takeOver);
}

void BZone::GuessTempo()
{
    if (sample == nullptr)
        return;
    measureNum = 4;
    measureDenom = 4;
    tempoScaling = 1.0f;
    const float seconds = static_cast<float>(zone_slices::Seconds(sample->info.frameCount, sample->info.sampleRate));
    if (!(seconds > 0.0f))
        return;
    const float tempo = 240.0f / seconds;
    // Slow guesses are taken as half or quarter time.
    while (tempo * tempoScaling < 70.0f)
        tempoScaling *= 2.0f;
}

float BZone::GetPlayingTempo() const
{
    if (sample == nullptr)
        return 120.0f;
    // A tempo the file brought wins over the one its length implies.
    if (fileTempo > 0.0f)
        return fileTempo * tempoScaling;
    return GetTempo(false);
}

float BZone::GetNaturalTempo() const
{
    if (sample == nullptr)
        return 120.0f;
    const double seconds = zone_slices::Seconds(sample->info.frameCount, sample->info.sampleRate);
    if (seconds <= 0.0 || measureDenom == 0)
        return 0.0f;
    return static_cast<float>(240.0 / measureDenom * measureNum / seconds * tempoScaling);
}

void BZone::GetLengthInBars(int32_t& bars, int32_t& beats, int32_t& thousandths, bool region) const
{
    bars = beats = thousandths = 0;
    if (sample == nullptr)
        return;
    const int64_t length = sample->info.frameCount;
    const int64_t counted = region ? length - (int64_t{sampleStart} - sampleEnd) : length;
    double e = zone_slices::Seconds(counted, sample->info.sampleRate);
    const double natural = GetNaturalTempo();
    if (e <= 0.0 || !(natural > 0.0) || !std::isfinite(natural) || measureNum == 0)
        return;
    const double h = 60.0 / natural;
    bars = zone_slices::Truncate(e / (measureNum * h) + 0.01);
    e -= measureNum * h * bars;
    beats = zone_slices::Truncate(e / h + 0.01);
    thousandths = zone_slices::Truncate((e - beats * h) * (1000.0 / h) + 0.01);
}

float BZone::GetTempo(bool region) const
{
    if (sample == nullptr)
        return 120.0f;
    int32_t bars = 0;
    int32_t beats = 0;
    int32_t thousandths = 0;
    GetLengthInBars(bars, beats, thousandths, region);
    if (bars == 0 && beats == 0 && thousandths == 0 && !region)
        return 0.0f;
    const double seconds = zone_slices::Seconds(sample->info.frameCount, sample->info.sampleRate);
    if (seconds <= 0.0)
        return 0.0f;
    return static_cast<float>((double(measureNum) * bars + beats + thousandths * 0.001) / seconds) * 60.0f;
}
