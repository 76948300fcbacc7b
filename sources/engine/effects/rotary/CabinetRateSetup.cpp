/*
 * Prepares what depends on the sample rate for the cabinet: tap positions, filter coefficients and
 * ramp lengths, the delay memory, and the smoothing of parameters. The line length computed here
 * is what sizes the lines, which are either allocated or laid over a caller's block. A ramp runs
 * as SetTarget, then Start, then Step per frame with ControlTick after every 32 frames.
 */
#include "engine/effects/rotary/CabinetRateSetup.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

namespace {

// pitchToFrequency(n) = 2^((5n + 1381.8816) / 60 - 20).
float NoteFrequency(float note)
{
    // Twelve notes add 60 units, one octave: note 60 gives 2^8.03, about 261.6 Hz, and note 85
    // about 1109 Hz.
    return OV::DSP::Pow2Lookup(5.0f * note + 1381.8816f);
}

} // namespace

bool ComputeCabinetRateCoefficients(float sampleRate, CabinetRateCoefficients& out)
{
    // Written as a negated comparison so that NaN is refused as well; on refusal `out` keeps its
    // old values.
    if (!(sampleRate >= CabinetRateCoefficients::kLowestRate) || !std::isfinite(sampleRate))
        return false;
    CabinetRateCoefficients c;
    c.radiansPerHz = 6.283f / sampleRate;
    // About 50 ms in periods of 32 frames: 44100 Hz gives 69 periods, so stepFactor is 1/2208.
    c.rampTicks = static_cast<int32_t>(sampleRate * 0.0015625f + 0.5f);
    c.stepFactor = 1.0f / static_cast<float>(c.rampTicks * 32);
    // The smallest power of two above the longest tap, sr x 0.04501862.
    const int32_t e = static_cast<int32_t>(std::log(sampleRate * 0.04501862f) * -1.442695f);
    // The cast truncates toward zero: at 44100 Hz the longest tap is 1985 frames, e is -10 and the
    // length 2048; at 48000 Hz it is 2160, e is -11 and the length 4096. A power of two lets
    // lineMask wrap positions.
    c.lineLength = 1 << (1 - e);
    c.lineMask = c.lineLength - 1;
    // Taps start at 15 ms and grow by 17 % each, dealt alternately to the two sets: 661, 773, 905
    // and so on at 44100 Hz.
    float x = sampleRate * 0.015f;
    for (int32_t k = 0; k < 8; ++k) {
        (k % 2 == 0 ? c.evenTaps : c.oddTaps)[static_cast<size_t>(k / 2)] = static_cast<int32_t>(x);
        x *= 1.17f;
    }
    c.lowCoefficient.fill(std::min(1.0f, NoteFrequency(60.0f) * c.radiansPerHz));
    c.highCoefficient.fill(std::min(1.0f, NoteFrequency(85.0f) * c.radiansPerHz));
    out = c;
    return true;
}

namespace {

// Channels rounded up to even, so that a pair's lines are adjacent.
int32_t EvenChannels(int32_t channels)
{
    return (std::clamp(channels, 0, CabinetDelayLines::kMaxChannels) + 1) & ~1;
}

} // namespace

int64_t CabinetDelayLines::BytesFor(int32_t channels, int32_t lineLength)
{
    return lineLength > 0 ? int64_t{EvenChannels(channels)} * lineLength * int64_t{sizeof(float)} : 0;
}

bool CabinetDelayLines::Allocate(int32_t channels, int32_t lineLength)
{
    // Released first, so a failed call leaves no lines; zero channels count as success with
    // nothing allocated.
    Release();
    const int32_t n = EvenChannels(channels);
    if (n == 0 || lineLength <= 0)
        return n == 0;
    const int64_t bytes = BytesFor(n, lineLength);
    if (bytes > int64_t{UINT32_MAX} || memory.Allocate(static_cast<uint32_t>(bytes), true) != 0)
        return false;
    auto* data = static_cast<float*>(memory.GetData());
    for (int32_t ch = 0; ch < n; ++ch)
        lines[static_cast<size_t>(ch)] = data + size_t(ch) * size_t(lineLength);
    channelCount = n;
    length = lineLength;
    return true;
}

// The caller keeps ownership, and the block must outlive its use here. Existing lines are dropped
// before the checks, so a refusal leaves none.
bool CabinetDelayLines::Borrow(float* data, int64_t bytes, int32_t channels, int32_t lineLength)
{
    lines.fill(nullptr);
    channelCount = 0;
    length = 0;
    const int32_t n = EvenChannels(channels);
    const int64_t need = BytesFor(n, lineLength);
    if (memory.IsAllocated() || data == nullptr || need == 0 || bytes < need)
        return false;
    for (int32_t ch = 0; ch < n; ++ch)
        lines[static_cast<size_t>(ch)] = data + size_t(ch) * size_t(lineLength);
    channelCount = n;
    length = lineLength;
    return true;
}

bool CabinetDelayLines::CopyContents(const CabinetDelayLines& other)
{
    if (other.channelCount != channelCount || other.length != length || channelCount == 0)
        return false;
    for (int32_t ch = 0; ch < channelCount; ++ch)
        std::copy_n(other.lines[static_cast<size_t>(ch)], length, lines[static_cast<size_t>(ch)]);
    return true;
}

void CabinetDelayLines::Release()
{
    // The pointers go with the block, so nothing reads freed lines.
    lines.fill(nullptr);
    channelCount = 0;
    length = 0;
    memory.Free();
}

void CabinetDelayLines::Clear()
{
    for (int32_t ch = 0; ch < channelCount; ++ch)
        std::fill_n(lines[static_cast<size_t>(ch)], length, 0.0f);
}

float* CabinetDelayLines::Line(int32_t channel) const
{
    return channel >= 0 && channel < channelCount ? lines[static_cast<size_t>(channel)] : nullptr;
}

void CabinetParameterRamp::SetTarget(int32_t lane, float value)
{
    if (lane >= 0 && lane < kLanes)
        target[static_cast<size_t>(lane)] = std::isfinite(value) ? value : 0.0f;
}

// Must follow SetTarget: the increments are fixed here, while ControlTick lands on whatever the
// target is by then.
int32_t CabinetParameterRamp::Start(const CabinetRateCoefficients& rate)
{
    double moving = 0.0;
    for (size_t lane = 0; lane < kLanes; ++lane) {
        increment[lane] = (target[lane] - current[lane]) * rate.stepFactor;
        const float square = increment[lane] * increment[lane];
        // Steps below about 3e-13, and NaN, go straight to the target.
        if (!(double(square) >= 1e-25)) {
            increment[lane] = 0.0f;
            current[lane] = target[lane];
        } else {
            moving += double(square);
        }
    }
    // With no lane moving, a single period ends the ramp.
    countdown = moving > 0.0 ? rate.rampTicks : 1;
    return countdown;
}

void CabinetParameterRamp::Step()
{
    for (size_t lane = 0; lane < kLanes; ++lane)
        current[lane] += increment[lane];
}

void CabinetParameterRamp::ControlTick()
{
    if (countdown <= 0)
        return;
    if (--countdown == 0) {
        // Landing on the target exactly removes the rounding error summed up by Step, and zero
        // increments make further steps harmless.
        increment.fill(0.0f);
        current = target;
    }
}

void CabinetParameterRamp::Snap()
{
    current = target;
    increment.fill(0.0f);
    countdown = 0;
}
