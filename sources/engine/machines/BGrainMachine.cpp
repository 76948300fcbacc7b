/*
 * Holds the playback state and marker arithmetic that the grain machines share, plus the settings
 * of the two time machines. Start puts a note at its position and raises firstGrain. After that
 * the slice table supplies the grain boundaries through FindMarker and GetSegmentLength, while
 * TakeSpeedExponent stores the exponent that GetSpeed turns into a rate. FollowLoop and
 * LimitGrainsToTable keep the time position inside the loop and the grains inside the table. The
 * table is read through four small accessors that give 0 without one.
 */
#include "engine/machines/BGrainMachine.h"

#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/SliceTable.h"

#include <algorithm>
#include <cmath>

namespace {
// At or above this smoothness the time machine's fades follow the pitch.
constexpr float kFadeFollowsPitchSmoothness = 0.9909999966621399f;
}  // namespace

// The factor is about 1 / 0.99, so a smoothness of 0.495 gives 0.5 and anything from 0.99 up gives
// 1.
float GrainFadeFactor(float smoothness)
{
    return std::min(smoothness * 1.0101009607315063f, 1.0f);
}

double gGrainLengthLogMin = 0.0;
double gGrainLengthLogRange = 0.0;

void InitGrainLengthScale()
{
    // The arguments are rounded to single precision before the logarithm is taken in double. The
    // results are about -1.204 and 5.809, which add up to ln 100.
    gGrainLengthLogMin = std::log(double(0.3f));
    gGrainLengthLogRange = std::log(double(100.0f / 0.3f));
}

namespace {
// The constructor runs during static initialisation. The order between source files is not fixed,
// so another file's static initialiser may still read zeros.
struct GrainLengthScaleInit {
    GrainLengthScaleInit() { InitGrainLengthScale(); }
} gGrainLengthScaleInit;
}  // namespace

int32_t GrainFrameOf(double position)
{
    // std::clamp hands NaN back unchanged, and converting that to an integer is undefined. Other
    // values are cut towards zero: 2.9 gives 2 and -0.5 gives 0.
    if (std::isnan(position))
        return 0;
    return static_cast<int32_t>(std::clamp(position, -2147483648.0, 2147483647.0));
}

int32_t BGrainMachine::TableLength() const
{
    return sliceTable != nullptr ? sliceTable->GetLength() : 0;
}

int32_t BGrainMachine::TableCount() const
{
    return sliceTable != nullptr ? sliceTable->GetCount() : 0;
}

int32_t BGrainMachine::MarkerPosition(int32_t index) const
{
    return sliceTable != nullptr ? sliceTable->GetEntryFirst(index) : 0;
}

float BGrainMachine::MarkerStrength(int32_t index) const
{
    return sliceTable != nullptr ? sliceTable->GetEntryStrength(index) : 0.0f;
}

void BGrainMachine::Start(double position)
{
    // A NaN start would poison the time position for good.
    const double x = std::isfinite(position) ? position : 0.0;
    // The loop and the end must be set before FindMarker and the limit on the grain start below,
    // since those read them.
    loopStart = -1;
    loopEnd = -1;
    loopWrapped = 0;
    sampleEnd = TableLength();
    finished = 0;
    crossfadeActive = 0;
    playbackPosition = x;
    const int32_t whole = GrainFrameOf(x);
    marker = FindMarker(whole, 0, false);
    const int32_t at = std::min(MarkerPosition(marker), sampleEnd);
    // 100.25 gives 0.25. The clamp matters for a negative start, where truncation leaves a
    // difference of 0 or less, and for one beyond the integer range.
    const double fraction = std::clamp(x - whole, 0.0, 1.0);
    for (int32_t s = 0; s < 2; ++s) {
        grainPosition[s] = at;
        grainFraction[s] = fraction;
        fadingPosition[s] = 0;
        fadingFraction[s] = 0.0;
        grainFramesLeft[s] = 0.0;
        fadeFramesLeft[s] = 0.0;
    }
    firstGrain = 1;
}

int32_t BGrainMachine::FindMarker(int32_t position, int32_t hint, bool floorOnly) const
{
    const int32_t count = TableCount();
    if (count <= 1)
        return 0;
    if (position >= TableLength())
        return count - 1;
    // Any hint is accepted. The search first steps back until the marker lies before the position,
    // then forward, so a good hint only shortens the walk.
    int32_t k = std::clamp(hint, 0, count - 1);
    while (k > 0 && MarkerPosition(k) >= position)
        --k;
    // The differences are taken in 64 bits, because two 32-bit positions far apart could overflow.
    const int64_t p = position;
    for (; k < count - 1; ++k) {
        const int64_t a = MarkerPosition(k);
        const int64_t b = MarkerPosition(k + 1);
        if (b >= p) {
            // With markers 0, 100, 200 and 300, position 170 lies in segment 1 but is nearer to
            // 200, so the answer is 2, or 1 with floorOnly. Position 270 stays at 2 because the
            // last marker starts no segment. A tie keeps the earlier one.
            if (!floorOnly && p - a > b - p && k + 1 < count - 1)
                return k + 1;
            return k;
        }
    }
    // Reached when the position lies past the last marker but before the table's length: a looped
    // note goes back to the first segment, any other gets the last entry.
    return loopStart >= 0 && loopEnd >= 0 ? 0 : count - 1;
}

int32_t BGrainMachine::GetSegmentLength(int32_t index) const
{
    const int64_t a = MarkerPosition(index);
    int64_t b = MarkerPosition(index + 1);
    // Markers at 1000 and 3000 with the end at 2500 give 1500. An end before the segment's start
    // is ignored, which keeps it from making the length negative.
    if (sampleEnd >= a && sampleEnd < b)
        b = sampleEnd;
    return static_cast<int32_t>(std::clamp<int64_t>(b - a, INT32_MIN, INT32_MAX));
}

float BGrainMachine::GetSpeed()
{
    // The power is worked out again only when the exponent changes. An exponent of 0.5 doubles the
    // speed, and the limits of -1.5 and 1.5 give 1/8 and 8.
    if (speedExponent != cachedExponent) {
        cachedExponent = speedExponent;
        cachedSpeedFactor = static_cast<float>(std::pow(4.0, double(speedExponent)));
    }
    const double value = double(speed) * pitchRatio * double(cachedSpeedFactor);
    return std::isfinite(value) && value > 0.0 ? static_cast<float>(value) : 0.0f;
}

void BGrainMachine::TakeSpeedExponent(int32_t offset)
{
    float m = 0.0f;
    if (speedModulation != nullptr) {
        // One value serves 32 frames, so offset 70 reads entry 2.
        const float value = speedModulation[offset / 32];
        if (!std::isnan(value))
            m = std::clamp(value, -1.5f, 1.5f);
    }
    speedExponent = m;
}

void BGrainMachine::FadeCurrentGrain(int32_t stream)
{
    // Must run before the new grain's position is written. Only position and fraction move over;
    // frames left and gains are not touched.
    fadingPosition[stream] = grainPosition[stream];
    fadingFraction[stream] = grainFraction[stream];
}

void BGrainMachine::FollowLoop()
{
    if (loopStart >= 0 && loopEnd >= 0 && GrainFrameOf(playbackPosition) >= loopEnd) {
        loopWrapped = 1;
        // The time position lands exactly on the loop start, and whatever it had run past the end
        // is dropped.
        playbackPosition = loopStart;
    }
}

void BGrainMachine::LimitGrainsToTable()
{
    const int64_t length = TableLength();
    // A grain at 900 with 200 frames left in a table of 1000 keeps 100.
    if (double(grainPosition[0]) + grainFramesLeft[0] > double(length))
        grainFramesLeft[0] = double(length - grainPosition[0]);
    if (double(fadingPosition[0]) + fadeFramesLeft[0] > double(length))
        fadeFramesLeft[0] = double(length - fadingPosition[0]);
}

BMachineBase* BTimeMachine::CloneInto(void* memory) const
{
    // Builds the copy in the caller's memory, which must be large enough and aligned for this
    // class.
    return new (memory) BTimeMachine(*this);
}

void BTimeMachine::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BTimeMachine&>(other);
    fadeFactor = source.fadeFactor;
    // Compared before grainLength is overwritten below. With equal lengths the cached modulation
    // value and its result stay valid and are kept.
    if (grainLength != source.grainLength) {
        lastGrainSizeModulation = 0.0f;
        modulatedGrainLength = source.grainLength;
    }
    grainLength = source.grainLength;
    hiQuality = source.hiQuality;
}

void BTimeMachine::SetGrainLength(float milliseconds)
{
    lastGrainSizeModulation = 0.0f;
    const float clamped = std::min(std::max(milliseconds, 0.3f), 100.0f);
    const float value = std::isnan(milliseconds) ? 0.3f : clamped;
    // At 44.1 kHz, 10 ms gives 441 frames, while the shortest setting of 0.3 ms gives 13 and is
    // raised to 16.
    grainLength = std::max(16, static_cast<int32_t>(value * 0.001f * rate + 0.5f));
    modulatedGrainLength = grainLength;
}

void BTimeMachine::ApplySourceParameters(const BParSrcMode& block, float)
{
    fadeFactor = GrainFadeFactor(block.smooth);
    hiQuality = block.hiQuality ? 1 : 0;
    fadeFollowsPitch = block.smooth >= kFadeFollowsPitchSmoothness ? 1 : 0;
    // The conversion to frames uses the machine's own rate, not the unnamed parameter, so rate
    // must be set before this call.
    SetGrainLength(block.grain);
}

void BTimeMachine2::SetSpeed(double value)
{
    // Written so that NaN fails the test too.
    speed = value >= 0.01 ? static_cast<float>(value) : 0.01f;
}

void BTimeMachine2::StartNote(double start)
{
    Start(start);
    transientGrain = 0;
}

BMachineBase* BTimeMachine2::CloneInto(void* memory) const
{
    return new (memory) BTimeMachine2(*this);
}

void BTimeMachine2::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BTimeMachine2&>(other);
    transientSize = source.transientSize;
    transientCopy = source.transientCopy;
}

void BTimeMachine2::ApplySourceParameters(const BParSrcMode& block, float)
{
    transientCopy = block.transientCopy ? 1 : 0;
    transientSize = block.transientSize;
}
