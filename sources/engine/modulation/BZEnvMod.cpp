#include "engine/modulation/BZEnvMod.h"

#include "dsp/BufferKernels.h"
#include "engine/patch/BZoneLevelEnv.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t PointCount(const BZoneLevelEnv* envelope)
{
    return envelope != nullptr && envelope->points != nullptr ? std::max<int32_t>(envelope->pointCount, 0) : 0;
}

int32_t ClampToInt32(double value)
{
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    if (!(value >= low))
        return std::numeric_limits<int32_t>::min();
    if (value > high)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// trunc(position + fraction), kept inside the position's range.
int32_t WholePosition(int32_t position, float fraction)
{
    return ClampToInt32(std::trunc(static_cast<double>(position) + fraction));
}

} // namespace

BZEnvMod::BZEnvMod()
{
    capabilityFlags |= kZoneEnvelope;
}

float BZEnvMod::FastExp(float z)
{
    // e^z as 2^(z / ln 2), kept where the result stays a finite normal.
    return FastExp2(std::clamp(z * 1.442695f, -126.0f, 127.99f));
}

bool BZEnvMod::HasValidSegment() const
{
    return segment >= 0 && segment < PointCount(envelope);
}

void BZEnvMod::ComputeCurveBase()
{
    curveBase = FastExp(std::fabs(16.0f * envelope->points[segment].curve));
}

bool BZEnvMod::IsInSegment(int32_t index, int32_t place) const
{
    const int32_t count = PointCount(envelope);
    if (index < 0 || index >= count)
        return false;
    const int32_t own = envelope->points[index].position;
    if (index == 0 && place < own)
        return true;
    if (index == count - 1)
        return place >= own;
    const int32_t next = envelope->points[index + 1].position;
    return next >= own ? place >= own && place < next : place >= next && place < own;
}

int32_t BZEnvMod::FindSegment(int32_t place) const
{
    const int32_t count = PointCount(envelope);
    if (count == 0)
        return 0;
    if (IsInSegment(segment, place))
        return segment;
    for (int32_t i = std::max(segment + 1, 0); i < count; ++i) {
        if (IsInSegment(i, place))
            return i;
    }
    for (int32_t i = 0; i < std::min(segment, count); ++i) {
        if (IsInSegment(i, place))
            return i;
    }
    return 0;
}

void BZEnvMod::UpdateSegment()
{
    const int32_t previous = segment;
    segment = FindSegment(position);
    if (segment != previous && HasValidSegment()) {
        segmentChanged = true;
        ComputeCurveBase();
    }
}

void BZEnvMod::TakeChange()
{
    if (envelope != nullptr)
        takenChange = envelope->changeCount;
}

void BZEnvMod::SetPosition(int32_t offset)
{
    fraction = 0.0f;
    position = reverseLength > 0 ? reverseLength - offset : offset;
    TakeChange();
    UpdateSegment();
}

bool BZEnvMod::GetEnvelopeFlag() const
{
    return envelope != nullptr && envelope->firstFlag != 0;
}

void BZEnvMod::ClearRetrigger(int32_t offset)
{
    BContMod::ClearRetrigger(offset);
    if (envelope == nullptr)
        return;
    released = false;
    releaseCountdown = -1;
    TakeChange();
    segment = 0;
    const int32_t start = reverseLength >= 1 ? reverseLength - offset : offset;
    segment = FindSegment(start);
    if (HasValidSegment())
        ComputeCurveBase();
    countdown = 0;
    position = start;
    fraction = 0.0f;
}

void BZEnvMod::NoteOff(int32_t offset)
{
    if (envelope == nullptr)
        return;
    released = true;
    // The jump waits for the tick the release falls in.
    releaseCountdown = std::max(offset, 0);
    if (releaseCountdown == 0)
        JumpToReleasePoint();
}

void BZEnvMod::JumpToReleasePoint()
{
    releaseCountdown = -1;
    const int32_t releasePoint = envelope->releasePoint;
    // A release point past the points (a stale index) is ignored.
    if (releasePoint >= 0 && releasePoint < PointCount(envelope)) {
        position = envelope->points[releasePoint].position;
        fraction = 0.0f;
        UpdateSegment();
    }
}

float BZEnvMod::ValueAt(double place) const
{
    const BZoneEnvPoint* points = envelope->points;
    const BZoneEnvPoint& here = points[segment];
    if (segment >= PointCount(envelope) - 1)
        return here.value;
    const BZoneEnvPoint& next = points[segment + 1];
    const float a = here.value;
    const float d = next.value - a;
    if (next.position == here.position)
        return a;
    const auto x = static_cast<float>((place - here.position) / (static_cast<double>(next.position) - here.position));
    float k = 16.0f * here.curve;
    if (d < 0.0f)
        k = -k;
    const float spread = curveBase - 1.0f;
    if (spread != 0.0f) {
        if (k > 0.01f)
            return a + d * (FastExp(k * x) - 1.0f) / spread;
        if (k < -0.01f)
            return a + d * (1.0f - (FastExp((x - 1.0f) * k) - 1.0f) / spread);
    }
    return a + d * x;
}

void BZEnvMod::Render(float* output, int32_t count)
{
    segmentChanged = false;
    if (envelope == nullptr)
        return;
    // Only read here: the voices of one zone render on several threads.
    if (envelope->changeCount != takenChange) {
        TakeChange();
        segment = -1;
        UpdateSegment();
    }
    const int32_t points = PointCount(envelope);
    if (segment < 0 || segment >= points)
        return;

    const int32_t loopEnd = envelope->releasePoint >= 0 ? envelope->releasePoint : points + 1;
    const bool looping = envelope->loopOn != 0 && envelope->loopLength >= 1;
    const int64_t loopTurn = static_cast<int64_t>(envelope->loopStart) + envelope->loopLength;
    if (static_cast<double>(position) + fraction < 0.0)
        fraction = -static_cast<float>(position);

    // Backwards playback counts the positions down.
    const bool backwards = reverseLength > 0;
    const float direction = backwards ? -1.0f : 1.0f;
    int32_t remaining = renderLength;
    int32_t written = 0;
    while (remaining > 0) {
        const int32_t chunk = std::clamp(countdown, 0, remaining);
        int32_t whole = WholePosition(position, fraction);
        const bool pastLoop = backwards ? whole < envelope->loopStart : whole >= loopTurn;
        if (looping && segment < loopEnd && pastLoop) {
            const float carried = std::trunc(fraction);
            int64_t moved = static_cast<int64_t>(position) + static_cast<int64_t>(carried);
            fraction -= carried;
            moved += backwards ? envelope->loopLength : -envelope->loopLength;
            position = static_cast<int32_t>(std::clamp<int64_t>(moved, 0, std::numeric_limits<int32_t>::max()));
            whole = WholePosition(position, fraction);
        }
        if (!IsInSegment(segment, whole)) {
            const int32_t old = position;
            position = whole;
            fraction -= static_cast<float>(static_cast<double>(whole) - old);
            UpdateSegment();
        }
        if (countdown < 1 && releaseCountdown == 0)
            JumpToReleasePoint();
        if (countdown < 1) {
            countdown = kSamplesPerValue;
            if (releaseCountdown > 0)
                --releaseCountdown;
            const float value = ValueAt(static_cast<double>(position) + fraction);
            // The values never run past the room the caller gave.
            if (written < count)
                output[written] = value;
            ++written;
        }
        float step = playRate;
        if (rateBuffer != nullptr)
            step *= rateBuffer[(renderLength - remaining) / kSamplesPerValue];
        // A broken speed holds the position rather than running it wild.
        if (!std::isfinite(step))
            step = 0.0f;
        fraction += static_cast<float>(chunk) * step * direction;
        countdown -= chunk;
        remaining -= chunk;
    }
    const double total = static_cast<double>(position) + fraction;
    const int32_t whole = ClampToInt32(std::trunc(total));
    fraction = static_cast<float>(total - whole);
    position = whole;
}

bool BZEnvMod::IsOutputConstant() const
{
    // Past the last point the value holds, but the play position must move
    // on: points added while the note plays are met where the voice is.
    return envelope == nullptr || !HasValidSegment();
}

bool BZEnvMod::IsOutputConstantHeld() const
{
    if (envelope == nullptr || !HasValidSegment())
        return true;
    if (segmentChanged)
        return false;
    const int32_t next = segment < PointCount(envelope) - 1 ? segment + 1 : segment;
    return std::fabs(envelope->points[segment].value - envelope->points[next].value) <= 0.001f;
}

float BZEnvMod::GetConstantOutput() const
{
    if (envelope == nullptr || !HasValidSegment())
        return 0.0f;
    return envelope->points[segment].value;
}

bool BZEnvMod::CanFinish() const
{
    if (envelope == nullptr || (envelope->loopOn != 0 && envelope->loopLength > 0))
        return false;
    const int32_t points = PointCount(envelope);
    return points > 0 && envelope->points[points - 1].value < -0.999f;
}

bool BZEnvMod::IsFinished() const
{
    if (envelope == nullptr || !released)
        return false;
    if (envelope->loopOn != 0 && envelope->loopLength > 0)
        return false;
    const int32_t points = PointCount(envelope);
    for (int32_t i = std::max(segment, 0); i < points; ++i) {
        if (!(envelope->points[i].value < -0.999f))
            return false;
    }
    return true;
}
